// Lists, for the standard-library packages named on standard input (one import path a line), every call whose
// callee go/types resolves to a declared function or method, with the function declaration the call stands in.
// The packages are type-checked from source (go/importer "source"), so the callees in other packages carry the
// positions of their own declarations. Tab-separated lines:
//
//	call  <caller file> <caller line> <call line> <callee file> <callee line> <callee kind> <form> <callee>
//	value <caller file> <caller line> <call line>          a call of no declared function: a builtin, a
//	                                                       conversion, a function value
//	error <package> <message>
//
// Files are relative to the source root of the toolchain (GOROOT/src); lines are 1-based, of the "func"
// keyword for the caller and of the declared name for the callee (a function's name stands on its "func"
// line). Callee kinds: func, method (a concrete method), interface (a method of an interface type).
// Forms say how the call names its callee: ident (f()), package (pkg.F()), method_on_ident (x.M()),
// method_on_selector (x.f.M()), method_on_call (f().M()), method_on_other (any other operand), method_expr
// (T.M(x)). Calls outside a function declaration (package-level initialisers) are not listed.
package main

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/build"
	"go/importer"
	"go/parser"
	"go/token"
	"go/types"
	"os"
	"path/filepath"
	"runtime"
	"strings"
)

func unparen(e ast.Expr) ast.Expr {
	for {
		p, ok := e.(*ast.ParenExpr)
		if !ok {
			return e
		}
		e = p.X
	}
}

// The callee object of a call and the form of its callee expression; nil when it is no declared function.
func callee(info *types.Info, call *ast.CallExpr) (*types.Func, string) {
	fun := unparen(call.Fun)
	switch f := fun.(type) {
	case *ast.IndexExpr:
		fun = unparen(f.X)
	case *ast.IndexListExpr:
		fun = unparen(f.X)
	}
	switch f := fun.(type) {
	case *ast.Ident:
		fn, _ := info.Uses[f].(*types.Func)
		return fn, "ident"
	case *ast.SelectorExpr:
		if sel, ok := info.Selections[f]; ok {
			fn, _ := sel.Obj().(*types.Func)
			if sel.Kind() == types.MethodExpr {
				return fn, "method_expr"
			}
			switch unparen(f.X).(type) {
			case *ast.Ident:
				return fn, "method_on_ident"
			case *ast.SelectorExpr:
				return fn, "method_on_selector"
			case *ast.CallExpr:
				return fn, "method_on_call"
			}
			return fn, "method_on_other"
		}
		fn, _ := info.Uses[f.Sel].(*types.Func)
		return fn, "package"
	}
	return nil, ""
}

func kindOf(fn *types.Func) string {
	sig, _ := fn.Type().(*types.Signature)
	if sig == nil || sig.Recv() == nil {
		return "func"
	}
	if types.IsInterface(sig.Recv().Type()) {
		return "interface"
	}
	return "method"
}

func main() {
	srcRoot, err := filepath.EvalSymlinks(filepath.Join(runtime.GOROOT(), "src"))
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	relative := func(path string) string {
		if real, err := filepath.EvalSymlinks(path); err == nil {
			path = real
		}
		if rel, err := filepath.Rel(srcRoot, path); err == nil && !strings.HasPrefix(rel, "..") {
			return filepath.ToSlash(rel)
		}
		return path
	}
	fset := token.NewFileSet()
	imp := importer.ForCompiler(fset, "source", nil)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		path := strings.TrimSpace(in.Text())
		if path == "" {
			continue
		}
		pkg, err := build.Default.Import(path, "", 0)
		if err != nil {
			fmt.Fprintf(out, "error\t%s\t%s\n", path, strings.ReplaceAll(err.Error(), "\n", " "))
			continue
		}
		var files []*ast.File
		for _, name := range pkg.GoFiles {
			file, err := parser.ParseFile(fset, filepath.Join(pkg.Dir, name), nil, parser.SkipObjectResolution)
			if err != nil {
				fmt.Fprintf(out, "error\t%s\t%s\n", path, strings.ReplaceAll(err.Error(), "\n", " "))
				continue
			}
			files = append(files, file)
		}
		info := &types.Info{Uses: map[*ast.Ident]types.Object{}, Selections: map[*ast.SelectorExpr]*types.Selection{}}
		conf := types.Config{Importer: imp, FakeImportC: true, Error: func(error) {}}
		if _, err := conf.Check(path, fset, files, info); err != nil {
			fmt.Fprintf(out, "error\t%s\t%s\n", path, strings.ReplaceAll(err.Error(), "\n", " "))
		}
		// Lines as they stand in the file: //line directives, which go/token applies by default, are ignored.
		position := func(p token.Pos) token.Position { return fset.PositionFor(p, false) }
		for _, file := range files {
			for _, decl := range file.Decls {
				fd, ok := decl.(*ast.FuncDecl)
				if !ok || fd.Body == nil {
					continue
				}
				caller := position(fd.Pos())
				ast.Inspect(fd.Body, func(n ast.Node) bool {
					call, ok := n.(*ast.CallExpr)
					if !ok {
						return true
					}
					fn, form := callee(info, call)
					if fn == nil || !fn.Pos().IsValid() {
						fmt.Fprintf(out, "value\t%s\t%d\t%d\n", relative(caller.Filename), caller.Line,
							position(call.Lparen).Line)
						return true
					}
					fn = fn.Origin()
					at := position(fn.Pos())
					fmt.Fprintf(out, "call\t%s\t%d\t%d\t%s\t%d\t%s\t%s\t%s\n", relative(caller.Filename), caller.Line,
						position(call.Lparen).Line, relative(at.Filename), at.Line, kindOf(fn), form, fn.FullName())
					return true
				})
			}
		}
	}
}
