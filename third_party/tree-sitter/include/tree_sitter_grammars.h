/* The language objects of the grammars compiled into ts_grammars. */
#ifndef TREE_SITTER_GRAMMARS_H
#define TREE_SITTER_GRAMMARS_H

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each function returns a pointer to a constant language object, the kind ts_parser_set_language
   takes; the C linkage above keeps the names unmangled for C++ callers. */
const TSLanguage *tree_sitter_c(void);
const TSLanguage *tree_sitter_cpp(void);
const TSLanguage *tree_sitter_c_sharp(void);
const TSLanguage *tree_sitter_css(void);
const TSLanguage *tree_sitter_dart(void);
const TSLanguage *tree_sitter_go(void);
const TSLanguage *tree_sitter_html(void);
const TSLanguage *tree_sitter_java(void);
const TSLanguage *tree_sitter_javascript(void);
const TSLanguage *tree_sitter_julia(void);
const TSLanguage *tree_sitter_php(void);
const TSLanguage *tree_sitter_python(void);
const TSLanguage *tree_sitter_r(void);
const TSLanguage *tree_sitter_rust(void);
const TSLanguage *tree_sitter_swift(void);
const TSLanguage *tree_sitter_typescript(void);
/* TSX has a language object apart from TypeScript's, because type assertions such as `<T>x` clash
   with JSX elements. */
const TSLanguage *tree_sitter_tsx(void);

#ifdef __cplusplus
}
#endif

#endif
