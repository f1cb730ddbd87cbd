//! Reads file paths from standard input, one a line, and writes, tab-separated:
//!   file     <path> <ok | unreadable | error>
//!   function | struct | enum | trait | union | foreign_fn <line> <name> <place>
//!   method   <line> <name> <place> <owner: "impl:" and the impl's line, or "trait">
//!   impl     <line> <self type: simple name or -> <trait: simple name or -> <place>
//! where <place> is "item" for items of the file or of its inline modules, "macro" for items read from the body
//! of a macro call among them, and "body" for items written inside a function body or another expression. Lines are those of the item's name (of the impl keyword for impls).
//! The body of a macro call written with braces in item position (`cfg_net! { pub struct TcpStream ... }`) is
//! read as items where it parses as a file of items, nested calls included, at most four deep; a
//! `macro_rules!` definition is not a call. A braced call among the items of an impl or a trait
//! (`cfg_coop! { fn poll_read ... }`) is read the same way as items of that impl or trait.
use std::io::BufRead;
use syn::visit::{self, Visit};

const MAX_MACRO_DEPTH: usize = 4;

struct Lister {
    body_depth: usize,
    macro_depth: usize,
    impl_lines: Vec<usize>,
    out: Vec<String>,
}

impl Lister {
    fn place(&self) -> &'static str {
        if self.body_depth > 0 {
            "body"
        } else if self.macro_depth > 0 {
            "macro"
        } else {
            "item"
        }
    }
    fn push(&mut self, kind: &str, ident: &syn::Ident) {
        let line = ident.span().start().line;
        self.out.push(format!("{}\t{}\t{}\t{}", kind, line, ident, self.place()));
    }
    /// The body of a braced macro call read as a run of impl or trait items, within the depth ceiling.
    fn macro_items<T: syn::parse::Parse>(&self, mac: &syn::Macro) -> Option<Vec<T>> {
        if !matches!(mac.delimiter, syn::MacroDelimiter::Brace(_)) || self.macro_depth >= MAX_MACRO_DEPTH {
            return None;
        }
        let items = |input: syn::parse::ParseStream| {
            let mut items = Vec::new();
            while !input.is_empty() {
                items.push(input.parse::<T>()?);
            }
            Ok(items)
        };
        syn::parse::Parser::parse2(items, mac.tokens.clone()).ok()
    }
    fn push_method(&mut self, ident: &syn::Ident, owner: &str) {
        let line = ident.span().start().line;
        self.out.push(format!("method\t{}\t{}\t{}\t{}", line, ident, self.place(), owner));
    }
}

fn simple_type_name(ty: &syn::Type) -> Option<String> {
    match ty {
        syn::Type::Path(path) => path.path.segments.last().map(|s| s.ident.to_string()),
        syn::Type::Group(group) => simple_type_name(&group.elem),
        _ => None,
    }
}

impl<'ast> Visit<'ast> for Lister {
    fn visit_block(&mut self, block: &'ast syn::Block) {
        self.body_depth += 1;
        visit::visit_block(self, block);
        self.body_depth -= 1;
    }
    fn visit_item_macro(&mut self, item: &'ast syn::ItemMacro) {
        let braced = matches!(item.mac.delimiter, syn::MacroDelimiter::Brace(_));
        if item.ident.is_none() && braced && self.macro_depth < MAX_MACRO_DEPTH {
            if let Ok(body) = syn::parse2::<syn::File>(item.mac.tokens.clone()) {
                self.macro_depth += 1;
                self.visit_file(&body);
                self.macro_depth -= 1;
            }
        }
        visit::visit_item_macro(self, item);
    }
    fn visit_impl_item_macro(&mut self, item: &'ast syn::ImplItemMacro) {
        if let Some(items) = self.macro_items::<syn::ImplItem>(&item.mac) {
            self.macro_depth += 1;
            items.iter().for_each(|inner| self.visit_impl_item(inner));
            self.macro_depth -= 1;
        }
        visit::visit_impl_item_macro(self, item);
    }
    fn visit_trait_item_macro(&mut self, item: &'ast syn::TraitItemMacro) {
        if let Some(items) = self.macro_items::<syn::TraitItem>(&item.mac) {
            self.macro_depth += 1;
            items.iter().for_each(|inner| self.visit_trait_item(inner));
            self.macro_depth -= 1;
        }
        visit::visit_trait_item_macro(self, item);
    }
    fn visit_item_fn(&mut self, item: &'ast syn::ItemFn) {
        self.push("function", &item.sig.ident);
        visit::visit_item_fn(self, item);
    }
    fn visit_impl_item_method(&mut self, item: &'ast syn::ImplItemMethod) {
        let owner = format!("impl:{}", self.impl_lines.last().copied().unwrap_or(0));
        self.push_method(&item.sig.ident, &owner);
        visit::visit_impl_item_method(self, item);
    }
    fn visit_trait_item_method(&mut self, item: &'ast syn::TraitItemMethod) {
        self.push_method(&item.sig.ident, "trait");
        visit::visit_trait_item_method(self, item);
    }
    fn visit_foreign_item_fn(&mut self, item: &'ast syn::ForeignItemFn) {
        self.push("foreign_fn", &item.sig.ident);
        visit::visit_foreign_item_fn(self, item);
    }
    fn visit_item_struct(&mut self, item: &'ast syn::ItemStruct) {
        self.push("struct", &item.ident);
        visit::visit_item_struct(self, item);
    }
    fn visit_item_enum(&mut self, item: &'ast syn::ItemEnum) {
        self.push("enum", &item.ident);
        visit::visit_item_enum(self, item);
    }
    fn visit_item_union(&mut self, item: &'ast syn::ItemUnion) {
        self.push("union", &item.ident);
        visit::visit_item_union(self, item);
    }
    fn visit_item_trait(&mut self, item: &'ast syn::ItemTrait) {
        self.push("trait", &item.ident);
        visit::visit_item_trait(self, item);
    }
    fn visit_item_impl(&mut self, item: &'ast syn::ItemImpl) {
        let line = item.impl_token.span.start().line;
        let self_name = simple_type_name(&item.self_ty).unwrap_or_else(|| "-".to_string());
        let trait_name = item
            .trait_
            .as_ref()
            .and_then(|(_, path, _)| path.segments.last().map(|s| s.ident.to_string()))
            .unwrap_or_else(|| "-".to_string());
        let place = self.place();
        self.out.push(format!("impl\t{}\t{}\t{}\t{}", line, self_name, trait_name, place));
        self.impl_lines.push(line);
        visit::visit_item_impl(self, item);
        self.impl_lines.pop();
    }
}

fn main() {
    let stdin = std::io::stdin();
    for line in stdin.lock().lines() {
        let path = line.expect("standard input is readable");
        if path.is_empty() {
            continue;
        }
        let status = match std::fs::read_to_string(&path) {
            Err(_) => ("unreadable", Vec::new()),
            Ok(text) => match syn::parse_file(&text) {
                Err(_) => ("error", Vec::new()),
                Ok(file) => {
                    let mut lister = Lister { body_depth: 0, macro_depth: 0, impl_lines: Vec::new(), out: Vec::new() };
                    lister.visit_file(&file);
                    ("ok", lister.out)
                }
            },
        };
        println!("file\t{}\t{}", path, status.0);
        for record in status.1 {
            println!("{}", record);
        }
    }
}
