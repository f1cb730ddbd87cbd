<?php
// Lists the declarations PHP-Parser (Debian's php-parser) finds in each file named on standard input, one a
// line, tab-separated: <path> <kind> <simple name> <line> <context>. Kinds: class, trait, interface, enum,
// function, method, constant, import. The context says where the declaration stands: "top" (file level or a
// namespace body), "type" (a class, trait or interface body), "enum" (an enum body), "interface" (an
// interface's constant), "nested" (inside a function, a statement or an expression).
require '/usr/share/php/PhpParser/autoload.php';

use PhpParser\Node;
use PhpParser\ParserFactory;

function visit(array $nodes, string $path, string $context): void {
    foreach ($nodes as $node) {
        if (!($node instanceof Node)) continue;
        $line = $node->getStartLine();
        $out = null;
        $inner = 'nested';
        if ($node instanceof Node\Stmt\Namespace_) {
            visit($node->stmts, $path, $context);
            continue;
        } elseif ($node instanceof Node\Stmt\Class_) {
            if ($node->name !== null) $out = ['class', $node->name->toString()];
            $inner = $node->name !== null && $context === 'top' ? 'type' : 'nested';
        } elseif ($node instanceof Node\Stmt\Trait_) {
            $out = ['trait', $node->name->toString()];
            $inner = $context === 'top' ? 'type' : 'nested';
        } elseif ($node instanceof Node\Stmt\Interface_) {
            $out = ['interface', $node->name->toString()];
            $inner = $context === 'top' ? 'interface' : 'nested';
        } elseif ($node instanceof Node\Stmt\Enum_) {
            $out = ['enum', $node->name->toString()];
            $inner = 'enum';
        } elseif ($node instanceof Node\Stmt\Function_) {
            $out = ['function', $node->name->toString()];
        } elseif ($node instanceof Node\Stmt\ClassMethod) {
            $out = ['method', $node->name->toString()];
        } elseif ($node instanceof Node\Stmt\ClassConst || $node instanceof Node\Stmt\Const_) {
            foreach ($node->consts as $const) {
                echo "$path\tconstant\t{$const->name->toString()}\t$line\t$context\n";
            }
            continue;
        } elseif ($node instanceof Node\Stmt\Use_ || $node instanceof Node\Stmt\GroupUse) {
            $prefix = $node instanceof Node\Stmt\GroupUse ? $node->prefix->toString() . '\\' : '';
            foreach ($node->uses as $use) {
                echo "$path\timport\t$prefix{$use->name->toString()}\t$line\t$context\n";
            }
            continue;
        }
        if ($out !== null) echo "$path\t{$out[0]}\t{$out[1]}\t$line\t$context\n";
        foreach ($node->getSubNodeNames() as $name) {
            $child = $node->$name;
            $next = $out !== null || $context !== 'top' ? $inner : 'nested';
            if ($child instanceof Node) visit([$child], $path, $next);
            elseif (is_array($child)) visit($child, $path, $next);
        }
    }
}

$parser = (new ParserFactory())->create(ParserFactory::ONLY_PHP7);
while (($path = fgets(STDIN)) !== false) {
    $path = rtrim($path, "\n");
    try {
        $stmts = $parser->parse(file_get_contents($path));
    } catch (PhpParser\Error $e) {
        echo "$path\terror\t-\t0\t-\n";
        continue;
    }
    visit($stmts ?? [], $path, 'top');
}
