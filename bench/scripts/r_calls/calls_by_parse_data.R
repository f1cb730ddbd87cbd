# For every top-level `name <- function` of each file: the function-call tokens of its body, with whether the
# body binds that name itself (a formal or an assignment target).
root <- commandArgs(TRUE)[1]
out <- commandArgs(TRUE)[2]
rows <- list()
for (f in list.files(root, pattern = "\\.R$", recursive = TRUE, full.names = TRUE)) {
  exprs <- parse(f, keep.source = TRUE)
  pd <- getParseData(exprs)
  tops <- pd[pd$parent == 0 & pd$token == "expr", ]
  for (i in seq_len(nrow(tops))) {
    id <- tops$id[i]
    kids <- pd[pd$parent == id, ]
    kids <- kids[order(kids$line1, kids$col1), ]
    if (nrow(kids) < 3 || !(kids$token[2] %in% c("LEFT_ASSIGN", "EQ_ASSIGN"))) next
    namekid <- pd[pd$parent == kids$id[1], ]
    if (nrow(namekid) != 1 || namekid$token != "SYMBOL") next
    fn <- gsub("`", "", namekid$text)
    # every descendant of the definition
    ids <- id; frontier <- id
    while (length(frontier)) { frontier <- pd$id[pd$parent %in% frontier]; ids <- c(ids, frontier) }
    sub <- pd[pd$id %in% ids, ]
    bound <- unique(c(sub$text[sub$token == "SYMBOL_FORMALS"]))
    # assignment targets: a SYMBOL whose expr parent is the first child of an assignment expr
    for (a in sub$parent[sub$token %in% c("LEFT_ASSIGN", "EQ_ASSIGN")]) {
      first <- pd[pd$parent == a, ]; first <- first[order(first$line1, first$col1), ][1, ]
      s <- pd[pd$parent == first$id & pd$token == "SYMBOL", ]
      if (nrow(s) == 1) bound <- c(bound, s$text)
    }
    calls <- sub[sub$token == "SYMBOL_FUNCTION_CALL", ]
    if (nrow(calls)) {
      # a call written after `::` or `$` / `@` is not a plain name lookup
      prev_ok <- vapply(seq_len(nrow(calls)), function(j) {
        e <- pd[pd$id == calls$parent[j], ]
        sib <- pd[pd$parent == e$parent, ]
        !any(sib$token %in% c("NS_GET", "NS_GET_INT", "'$'", "'@'"))
      }, TRUE)
      calls <- calls[prev_ok, ]
    }
    pkg <- basename(dirname(f))
    for (j in seq_len(nrow(calls))) {
      rows[[length(rows) + 1]] <- c(pkg, sub("\\.R$", "", basename(f)), fn, calls$text[j], calls$line1[j],
                                   calls$text[j] %in% bound)
    }
  }
}
m <- do.call(rbind, rows)
write.table(m, out, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
