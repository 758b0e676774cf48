# The calls of the C library's allocation functions in a callgrind profile.
# Callgrind names a function once with its id, then by the id alone.
function name_of(field,    id, rest) {
  id = field; sub(/\).*/, "", id); sub(/^\(/, "", id)
  rest = field; sub(/^\([0-9]+\) ?/, "", rest)
  if (rest != "") names[id] = rest
  return id
}
/^c?fn=/ { f = $0; sub(/^c?fn=/, "", f); id = name_of(f); if ($0 ~ /^cfn=/) callee = id }
/^calls=/ { split($1, a, "="); count[callee] += a[2] }
END {
  for (id in count) if (names[id] ~ /^(malloc|calloc|realloc|aligned_alloc|posix_memalign|memalign)$/) total += count[id]
  print total + 0
}
