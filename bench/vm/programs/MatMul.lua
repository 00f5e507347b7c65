local n = 120
local a, b, c = {}, {}, {}
for i = 0, n - 1 do
  local ra, rb = {}, {}
  for j = 0, n - 1 do
    ra[j + 1] = (i + j) % 7 * 0.5
    rb[j + 1] = (i * 3 + j) % 5 * 0.25
  end
  a[i + 1], b[i + 1] = ra, rb
end
for i = 1, n do
  local ai, ci = a[i], {}
  for j = 1, n do
    local sum = 0.0
    for k = 1, n do sum = sum + ai[k] * b[k][j] end
    ci[j] = sum
  end
  c[i] = ci
end
local trace, total = 0.0, 0.0
for i = 1, n do
  trace = trace + c[i][i]
  for j = 1, n do total = total + c[i][j] end
end
print(string.format("trace = %.15g", trace))
print(string.format("total = %.15g", total))
