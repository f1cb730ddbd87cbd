import com.sun.source.tree.ClassTree;
import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.LambdaExpressionTree;
import com.sun.source.tree.MethodInvocationTree;
import com.sun.source.tree.MethodTree;
import com.sun.source.tree.NewClassTree;
import com.sun.source.tree.Tree;
import com.sun.source.util.JavacTask;
import com.sun.source.util.SourcePositions;
import com.sun.source.util.TreePath;
import com.sun.source.util.TreePathScanner;
import com.sun.source.util.Trees;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.lang.model.element.Element;
import javax.lang.model.element.ElementKind;
import javax.lang.model.element.ExecutableElement;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Reads Java file paths from standard input, compiles them together as far as attribution (the options given on
 * the command line go to the compiler), and prints every method invocation and constructor call inside a method
 * or constructor body, one a line, tab-separated:
 * call <caller file> <caller line> <call line> <callee file> <callee line> <callee name> <kind> <form>,
 * where a declaration's line is that of its first token (annotations included), the callee is the method or
 * constructor the compiler selects (file and line empty when it is not declared in one of the given files, the
 * name then being Owner.name), kind is method or constructor, and form is "bare", "qualified" (a receiver is
 * written), "new" or "this/super" (an explicit constructor call). A caller is the innermost method or
 * constructor declaration around the call, lambdas included in it; calls in field initializers and initializer
 * blocks have no caller and are left out. Calls the compiler cannot attribute are printed as "unresolved".
 */
public final class CallLister {
  public static void main(String[] args) throws Exception {
    JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
    StandardJavaFileManager files = compiler.getStandardFileManager(null, null, StandardCharsets.UTF_8);
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    List<File> paths = new ArrayList<>();
    for (String line; (line = in.readLine()) != null; ) {
      if (!line.isEmpty()) paths.add(new File(line));
    }
    Iterable<? extends JavaFileObject> units = files.getJavaFileObjectsFromFiles(paths);
    List<String> options = new ArrayList<>(List.of("-proc:none", "-implicit:none", "-Xlint:none", "-nowarn"));
    options.addAll(Arrays.asList(args));
    JavacTask task = (JavacTask) compiler.getTask(null, files, diagnostic -> {}, options, null, units);
    Iterable<? extends CompilationUnitTree> parsed = task.parse();
    task.analyze();
    Trees trees = Trees.instance(task);
    StringBuilder out = new StringBuilder();
    for (CompilationUnitTree unit : parsed) {
      new Lister(unit, trees, out).scan(unit, null);
    }
    System.out.print(out);
  }

  private static final class Lister extends TreePathScanner<Void, Void> {
    private final CompilationUnitTree unit;
    private final Trees trees;
    private final SourcePositions positions;
    private final StringBuilder out;
    private MethodTree caller;

    Lister(CompilationUnitTree unit, Trees trees, StringBuilder out) {
      this.unit = unit;
      this.trees = trees;
      this.positions = trees.getSourcePositions();
      this.out = out;
    }

    private static long line(CompilationUnitTree unit, SourcePositions positions, Tree tree) {
      return unit.getLineMap().getLineNumber(positions.getStartPosition(unit, tree));
    }

    @Override
    public Void visitClass(ClassTree tree, Void unused) {
      // A class body inside a method has methods of its own: they are callers, not the enclosing method.
      MethodTree outer = caller;
      caller = null;
      super.visitClass(tree, null);
      caller = outer;
      return null;
    }

    @Override
    public Void visitMethod(MethodTree tree, Void unused) {
      MethodTree outer = caller;
      caller = tree;
      super.visitMethod(tree, null);
      caller = outer;
      return null;
    }

    @Override
    public Void visitLambdaExpression(LambdaExpressionTree tree, Void unused) {
      return super.visitLambdaExpression(tree, null);
    }

    @Override
    public Void visitMethodInvocation(MethodInvocationTree tree, Void unused) {
      String select = tree.getMethodSelect().toString();
      String form = select.equals("this") || select.equals("super") ? "this/super"
          : tree.getMethodSelect().getKind() == Tree.Kind.MEMBER_SELECT ? "qualified" : "bare";
      print(tree, form);
      return super.visitMethodInvocation(tree, null);
    }

    @Override
    public Void visitNewClass(NewClassTree tree, Void unused) {
      print(tree, "new");
      return super.visitNewClass(tree, null);
    }

    private void print(Tree call, String form) {
      // The compiler writes a constructor's implicit super() into the tree with no end position.
      if (caller == null || positions.getEndPosition(unit, call) < 0) return;
      Element element = trees.getElement(getCurrentPath());
      out.append("call\t").append(unit.getSourceFile().getName()).append('\t')
          .append(line(unit, positions, caller)).append('\t').append(line(unit, positions, call)).append('\t');
      if (!(element instanceof ExecutableElement)) {
        out.append("\t\t\tunresolved\t").append(form).append('\n');
        return;
      }
      String kind = element.getKind() == ElementKind.CONSTRUCTOR ? "constructor" : "method";
      TreePath declaration = trees.getPath(element);
      String owner = element.getEnclosingElement().getSimpleName().toString();
      String name = kind.equals("constructor") ? owner : element.getSimpleName().toString();
      if (declaration == null) {
        out.append("\t\t").append(owner).append('.').append(name);
      } else {
        CompilationUnitTree home = declaration.getCompilationUnit();
        out.append(home.getSourceFile().getName()).append('\t').append(line(home, positions, declaration.getLeaf()))
            .append('\t').append(name);
      }
      out.append('\t').append(kind).append('\t').append(form).append('\n');
    }
  }
}
