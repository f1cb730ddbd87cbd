// The Go type checker's verdict on which functions of a source tree something uses, for agent_tasks.py's dead-code
// judge: grep counts a name in a comment or a same-named field as a use, go/types does not.
//
// usage: go run agent_tasks_go_uses.go ROOT IMPORT_PREFIX
//
// Every folder under ROOT (testdata folders aside) is checked as the package IMPORT_PREFIX/<folder>, once with its
// in-package test files and once more for an external test package; imports of other project packages are checked
// from ROOT itself, the rest come from the installed toolchain. A function or method counts as used where an
// identifier anywhere refers to it (a call, a method value, a function value), where it is init, main or a test
// entry point, or where it is a method of a type that satisfies an interface holding a method of that name (a call
// through the interface reaches it). Type errors are tolerated: what resolves is still recorded.
//
// Output, one JSON document: [{"name": ..., "file": path under ROOT, "line": N, "used": bool or null}, ...], null
// for the functions of testdata folders, which no package check reads.
package main

import (
	"encoding/json"
	"go/ast"
	"go/importer"
	"go/parser"
	"go/token"
	"go/types"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
)

type function struct {
	Name string `json:"name"`
	File string `json:"file"`
	Line int    `json:"line"`
	Used *bool  `json:"used"` // null for a file no package check reads (testdata)
}

type loader struct {
	root, prefix string
	fset         *token.FileSet
	fallback     types.Importer
	cache        map[string]*types.Package
	used         map[token.Position]bool
	named        []*types.Named
	interfaces   []*types.Interface
}

func (l *loader) dirOf(path string) (string, bool) {
	if path != l.prefix && !strings.HasPrefix(path, l.prefix+"/") {
		return "", false
	}
	dir := filepath.Join(l.root, strings.TrimPrefix(strings.TrimPrefix(path, l.prefix), "/"))
	info, err := os.Stat(dir)
	return dir, err == nil && info.IsDir()
}

func (l *loader) Import(path string) (*types.Package, error) {
	if pkg, ok := l.cache[path]; ok {
		return pkg, nil
	}
	if dir, ok := l.dirOf(path); ok {
		files := l.parse(dir, func(name string) bool { return !strings.HasSuffix(name, "_test.go") }, l.packageOf(dir))
		pkg := l.check(path, files)
		l.cache[path] = pkg
		return pkg, nil
	}
	pkg, err := l.fallback.Import(path)
	if err == nil {
		l.cache[path] = pkg
		l.collect(pkg)
	}
	return pkg, err
}

// parse reads the folder's files that keep passes, of the package `want` ("*": of any package).
func (l *loader) parse(dir string, keep func(string) bool, want string) []*ast.File {
	entries, _ := os.ReadDir(dir)
	var files []*ast.File
	for _, entry := range entries {
		name := entry.Name()
		if entry.IsDir() || !strings.HasSuffix(name, ".go") || !keep(name) {
			continue
		}
		file, err := parser.ParseFile(l.fset, filepath.Join(dir, name), nil, parser.ParseComments)
		if file == nil || err != nil && file.Name == nil {
			continue
		}
		if want == "*" || file.Name.Name == want {
			files = append(files, file)
		}
	}
	return files
}

// packageOf names the package of most of the folder's non-test files.
func (l *loader) packageOf(dir string) string {
	count := map[string]int{}
	best := ""
	for _, file := range l.parse(dir, func(name string) bool { return !strings.HasSuffix(name, "_test.go") }, "*") {
		count[file.Name.Name]++
		if best == "" || count[file.Name.Name] > count[best] {
			best = file.Name.Name
		}
	}
	return best
}

func (l *loader) check(path string, files []*ast.File) *types.Package {
	info := &types.Info{Uses: map[*ast.Ident]types.Object{}, Selections: map[*ast.SelectorExpr]*types.Selection{},
		Types: map[ast.Expr]types.TypeAndValue{}}
	config := types.Config{Importer: l, Error: func(error) {}}
	pkg, _ := config.Check(path, l.fset, files, info)
	for _, object := range info.Uses {
		if fn, ok := object.(*types.Func); ok && fn.Pos().IsValid() {
			l.used[l.fset.Position(fn.Pos())] = true
		}
	}
	for _, selection := range info.Selections {
		if fn, ok := selection.Obj().(*types.Func); ok && fn.Pos().IsValid() {
			l.used[l.fset.Position(fn.Pos())] = true
		}
	}
	// Interfaces written in place (a parameter of type interface{ Len() int }) are reached through as well.
	for expr, value := range info.Types {
		if _, literal := expr.(*ast.InterfaceType); literal && value.IsType() {
			if iface, ok := value.Type.Underlying().(*types.Interface); ok {
				l.interfaces = append(l.interfaces, iface)
			}
		}
	}
	if pkg != nil {
		l.collect(pkg)
	}
	return pkg
}

func (l *loader) collect(pkg *types.Package) {
	scope := pkg.Scope()
	for _, name := range scope.Names() {
		if typeName, ok := scope.Lookup(name).(*types.TypeName); ok {
			if named, ok := typeName.Type().(*types.Named); ok {
				if iface, ok := named.Underlying().(*types.Interface); ok {
					l.interfaces = append(l.interfaces, iface)
				} else {
					l.named = append(l.named, named)
				}
			}
		}
	}
}

func main() {
	root, prefix := os.Args[1], os.Args[2]
	fset := token.NewFileSet()
	l := &loader{root: root, prefix: prefix, fset: fset, fallback: importer.ForCompiler(fset, "source", nil),
		cache: map[string]*types.Package{}, used: map[token.Position]bool{},
		interfaces: []*types.Interface{types.Universe.Lookup("error").Type().Underlying().(*types.Interface)}}
	var dirs []string
	filepath.WalkDir(root, func(path string, entry os.DirEntry, err error) error {
		if err == nil && entry.IsDir() {
			if entry.Name() == "testdata" {
				return filepath.SkipDir
			}
			dirs = append(dirs, path)
		}
		return nil
	})
	for _, dir := range dirs {
		rel, _ := filepath.Rel(root, dir)
		path := prefix
		if rel != "." {
			path = prefix + "/" + filepath.ToSlash(rel)
		}
		// A file of another package beside the folder's own (a generator behind `//go:build ignore`) is
		// checked on its own.
		own := l.packageOf(dir)
		others := map[string]bool{}
		for _, file := range l.parse(dir, func(name string) bool { return !strings.HasSuffix(name, "_test.go") }, "*") {
			if file.Name.Name != own && !others[file.Name.Name] {
				others[file.Name.Name] = true
				l.check(path+"#"+file.Name.Name, l.parse(dir, func(string) bool { return true }, file.Name.Name))
			}
		}
		if own != "" {
			l.Import(path)
			l.check(path, l.parse(dir, func(string) bool { return true }, own))
		}
		// The external test package.
		external := l.parse(dir, func(name string) bool { return strings.HasSuffix(name, "_test.go") }, own+"_test")
		if len(external) > 0 {
			l.check(path+"_test", external)
		}
	}
	// A method reached through an interface its type satisfies.
	for _, named := range l.named {
		for _, typ := range []types.Type{named, types.NewPointer(named)} {
			for _, iface := range l.interfaces {
				if iface.NumMethods() == 0 || !types.Implements(typ, iface) {
					continue
				}
				for i := 0; i < iface.NumMethods(); i++ {
					object, _, _ := types.LookupFieldOrMethod(typ, false, named.Obj().Pkg(), iface.Method(i).Name())
					if fn, ok := object.(*types.Func); ok && fn.Pos().IsValid() {
						l.used[fset.Position(fn.Pos())] = true
					}
				}
			}
		}
	}
	// Declarations are matched to the checker's objects by file and line of their name.
	used := map[string]bool{}
	for position := range l.used {
		used[position.Filename+":"+strconv.Itoa(position.Line)] = true
	}
	var out []function
	filepath.WalkDir(root, func(path string, entry os.DirEntry, err error) error {
		if err != nil || entry.IsDir() || !strings.HasSuffix(path, ".go") {
			return nil
		}
		files := token.NewFileSet()
		file, _ := parser.ParseFile(files, path, nil, 0)
		if file == nil {
			return nil
		}
		rel, _ := filepath.Rel(root, path)
		inTest := strings.HasSuffix(path, "_test.go")
		for _, decl := range file.Decls {
			fn, ok := decl.(*ast.FuncDecl)
			if !ok {
				continue
			}
			name, line := fn.Name.Name, files.Position(fn.Name.Pos()).Line
			verdict := used[path+":"+strconv.Itoa(line)] || fn.Recv == nil && (name == "init" || name == "main") ||
				inTest && entryPoint(name)
			entry := function{Name: name, File: filepath.ToSlash(rel), Line: line}
			if !strings.Contains("/"+entry.File, "/testdata/") {
				entry.Used = &verdict
			}
			out = append(out, entry)
		}
		return nil
	})
	sort.Slice(out, func(i, j int) bool {
		if out[i].File != out[j].File {
			return out[i].File < out[j].File
		}
		return out[i].Line < out[j].Line
	})
	json.NewEncoder(os.Stdout).Encode(out)
}

func entryPoint(name string) bool {
	for _, prefix := range []string{"Test", "Benchmark", "Example", "Fuzz"} {
		if strings.HasPrefix(name, prefix) {
			return true
		}
	}
	return false
}
