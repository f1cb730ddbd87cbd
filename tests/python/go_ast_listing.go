// Lists, for each Go file named on standard input (one path a line), what the language's own parser
// (go/parser, go/ast) sees of the declarations the Go parser of this project records. Tab-separated lines:
//
//	file     <path> ok | error <message>
//	package  <name>
//	func     <line> <name>
//	method   <line> <receiver form> <name>      receiver form: ident:T, pointer:T, none or other:<expr>
//	type     <line> <end line> <form> <name>     form: alias, struct, interface, ident, selector, map, slice,
//	                                             array, pointer, chan, func, generic, paren or other
//	imethod  <line> <type name> <name>           a method of an interface type
//	import   <path literal as written>
//
// The records of a file follow its "file" line. Lines are those of go/token: 1-based, of the declaration's
// first token (for a type, of the "type" keyword of the whole declaration).
package main

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"strings"
)

func exprText(fset *token.FileSet, src []byte, e ast.Expr) string {
	start := fset.Position(e.Pos()).Offset
	end := fset.Position(e.End()).Offset
	if start < 0 || end > len(src) || start > end {
		return "?"
	}
	return strings.Join(strings.Fields(string(src[start:end])), " ")
}

func receiverForm(fset *token.FileSet, src []byte, recv *ast.FieldList) string {
	if recv == nil || len(recv.List) == 0 {
		return "none"
	}
	switch t := recv.List[0].Type.(type) {
	case *ast.Ident:
		return "ident:" + t.Name
	case *ast.StarExpr:
		if id, ok := t.X.(*ast.Ident); ok {
			return "pointer:" + id.Name
		}
	}
	return "other:" + exprText(fset, src, recv.List[0].Type)
}

func typeForm(spec *ast.TypeSpec) string {
	if spec.Assign.IsValid() {
		return "alias"
	}
	switch t := spec.Type.(type) {
	case *ast.StructType:
		return "struct"
	case *ast.InterfaceType:
		return "interface"
	case *ast.Ident:
		return "ident"
	case *ast.SelectorExpr:
		return "selector"
	case *ast.MapType:
		return "map"
	case *ast.ArrayType:
		if t.Len == nil {
			return "slice"
		}
		return "array"
	case *ast.StarExpr:
		return "pointer"
	case *ast.ChanType:
		return "chan"
	case *ast.FuncType:
		return "func"
	case *ast.IndexExpr, *ast.IndexListExpr:
		return "generic"
	case *ast.ParenExpr:
		return "paren"
	}
	return "other"
}

func list(out *bufio.Writer, path string) {
	src, err := os.ReadFile(path)
	if err != nil {
		fmt.Fprintf(out, "file\t%s\terror\t%s\n", path, oneLine(err.Error()))
		return
	}
	fset := token.NewFileSet()
	file, err := parser.ParseFile(fset, path, src, parser.SkipObjectResolution)
	if err != nil {
		fmt.Fprintf(out, "file\t%s\terror\t%s\n", path, oneLine(err.Error()))
		return
	}
	// Lines as they stand in the file: //line directives, which go/token applies by default, are ignored.
	line := func(p token.Pos) int { return fset.PositionFor(p, false).Line }
	fmt.Fprintf(out, "file\t%s\tok\n", path)
	fmt.Fprintf(out, "package\t%s\n", file.Name.Name)
	for _, decl := range file.Decls {
		switch d := decl.(type) {
		case *ast.FuncDecl:
			if d.Recv == nil {
				fmt.Fprintf(out, "func\t%d\t%s\n", line(d.Pos()), d.Name.Name)
			} else {
				fmt.Fprintf(out, "method\t%d\t%s\t%s\n", line(d.Pos()), receiverForm(fset, src, d.Recv), d.Name.Name)
			}
		case *ast.GenDecl:
			if d.Tok != token.TYPE {
				continue
			}
			for _, s := range d.Specs {
				spec := s.(*ast.TypeSpec)
				fmt.Fprintf(out, "type\t%d\t%d\t%s\t%s\n", line(d.Pos()), line(d.End()), typeForm(spec), spec.Name.Name)
				iface, ok := spec.Type.(*ast.InterfaceType)
				if !ok || spec.Assign.IsValid() {
					continue
				}
				for _, field := range iface.Methods.List {
					if _, isFunc := field.Type.(*ast.FuncType); !isFunc {
						continue
					}
					for _, name := range field.Names {
						fmt.Fprintf(out, "imethod\t%d\t%s\t%s\n", line(name.Pos()), spec.Name.Name, name.Name)
					}
				}
			}
		}
	}
	for _, spec := range file.Imports {
		fmt.Fprintf(out, "import\t%s\n", spec.Path.Value)
	}
}

func oneLine(text string) string {
	return strings.Join(strings.Fields(text), " ")
}

func main() {
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<20)
	for in.Scan() {
		if path := in.Text(); path != "" {
			list(out, path)
		}
	}
}
