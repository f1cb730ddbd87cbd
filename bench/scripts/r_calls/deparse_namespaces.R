# Writes every function of the namespaces of R packages `tools` and `utils`, deparsed, into files of 40
# functions each under the folder given (one folder per package): R installs its own packages without sources.
out <- commandArgs(TRUE)[1]
for (pkg in c("tools", "utils")) {
  ns <- asNamespace(pkg)
  names <- sort(ls(ns, all.names = TRUE))
  names <- names[vapply(names, function(n) is.function(get(n, envir = ns)), TRUE)]
  dir.create(file.path(out, pkg), recursive = TRUE, showWarnings = FALSE)
  chunks <- split(names, ceiling(seq_along(names) / 40))
  for (i in seq_along(chunks)) {
    con <- file(file.path(out, pkg, sprintf("part%03d.R", i)), "w")
    for (n in chunks[[i]]) {
      f <- get(n, envir = ns)
      environment(f) <- globalenv()
      writeLines(c(paste0(if (make.names(n) == n) n else paste0("`", n, "`"), " <- ", paste(deparse(f, control = c("keepInteger", "keepNA")), collapse = "\n")), ""), con)
    }
    close(con)
  }
}
