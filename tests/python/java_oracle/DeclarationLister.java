import com.sun.source.tree.ClassTree;
import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.LineMap;
import com.sun.source.tree.MethodTree;
import com.sun.source.tree.Tree;
import com.sun.source.util.JavacTask;
import com.sun.source.util.SourcePositions;
import com.sun.source.util.TreePathScanner;
import com.sun.source.util.Trees;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Reads Java file paths from standard input and prints the declarations the JDK's own parser finds, one a line,
 * tab-separated: file <path>, then per declaration: <kind> <simple name> <line> <enclosing chain> <nested name>,
 * where kind is class, interface, enum, record, annotation, method or constructor, the line is that of the
 * declaration's first token (annotations included), the chain lists the enclosing declarations outermost first,
 * one letter each: C class, I interface, E enum, R record, A annotation type, B a method, constructor, initializer
 * or lambda body, N an anonymous class body, and the nested name is the name within the package: the names of the
 * enclosing types and the declaration's own, joined by "." (Outer.Inner.run). Only parsing is done; nothing is
 * resolved or compiled.
 */
public final class DeclarationLister {
  public static void main(String[] args) throws Exception {
    JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
    StandardJavaFileManager files = compiler.getStandardFileManager(null, null, StandardCharsets.UTF_8);
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    List<File> paths = new ArrayList<>();
    for (String line; (line = in.readLine()) != null; ) {
      if (!line.isEmpty()) paths.add(new File(line));
    }
    StringBuilder out = new StringBuilder();
    for (File path : paths) {
      Iterable<? extends JavaFileObject> units = files.getJavaFileObjects(path);
      JavacTask task = (JavacTask) compiler.getTask(null, files, diagnostic -> {}, List.of("-proc:none"), null, units);
      out.append("file\t").append(path.getPath()).append('\n');
      for (CompilationUnitTree unit : task.parse()) {
        new Lister(unit, Trees.instance(task).getSourcePositions(), out).scan(unit, null);
      }
    }
    System.out.print(out);
  }

  private static final class Lister extends TreePathScanner<Void, Void> {
    private final CompilationUnitTree unit;
    private final SourcePositions positions;
    private final StringBuilder out;
    private final Deque<String> chain = new ArrayDeque<>();
    private final Deque<String> typeNames = new ArrayDeque<>();

    Lister(CompilationUnitTree unit, SourcePositions positions, StringBuilder out) {
      this.unit = unit;
      this.positions = positions;
      this.out = out;
    }

    private void print(String kind, String name, Tree tree) {
      LineMap lines = unit.getLineMap();
      long line = lines.getLineNumber(positions.getStartPosition(unit, tree));
      List<String> nested = new ArrayList<>(typeNames);
      nested.add(name);
      out.append(kind).append('\t').append(name).append('\t').append(line).append('\t')
          .append(String.join("", chain)).append('\t').append(String.join(".", nested)).append('\n');
    }

    @Override
    public Void visitClass(ClassTree tree, Void unused) {
      boolean anonymous = tree.getSimpleName().contentEquals("");
      String letter;
      String kind;
      // The body of an enum constant is an anonymous class that the tree marks as an enum.
      switch (anonymous ? Tree.Kind.CLASS : tree.getKind()) {
        case INTERFACE: letter = "I"; kind = "interface"; break;
        case ENUM: letter = "E"; kind = "enum"; break;
        case RECORD: letter = "R"; kind = "record"; break;
        case ANNOTATION_TYPE: letter = "A"; kind = "annotation"; break;
        default: letter = anonymous ? "N" : "C"; kind = "class"; break;
      }
      if (!anonymous) print(kind, tree.getSimpleName().toString(), tree);
      chain.addLast(letter);
      typeNames.addLast(tree.getSimpleName().toString());
      super.visitClass(tree, null);
      typeNames.removeLast();
      chain.removeLast();
      return null;
    }

    @Override
    public Void visitMethod(MethodTree tree, Void unused) {
      boolean constructor = tree.getName().contentEquals("<init>");
      print(constructor ? "constructor" : "method", constructor ? typeNames.getLast() : tree.getName().toString(),
          tree);
      chain.addLast("B");
      super.visitMethod(tree, null);
      chain.removeLast();
      return null;
    }

    @Override
    public Void visitBlock(com.sun.source.tree.BlockTree tree, Void unused) {
      // Initializer blocks of a class body: what they declare is local.
      boolean initializer = getCurrentPath().getParentPath().getLeaf() instanceof ClassTree;
      if (initializer) chain.addLast("B");
      super.visitBlock(tree, null);
      if (initializer) chain.removeLast();
      return null;
    }

    @Override
    public Void visitLambdaExpression(com.sun.source.tree.LambdaExpressionTree tree, Void unused) {
      chain.addLast("B");
      super.visitLambdaExpression(tree, null);
      chain.removeLast();
      return null;
    }
  }
}
