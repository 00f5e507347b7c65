local values = {}
local n = 20000
local mean, variance, smallest, largest
for round = 0, 29 do
  for i = 0, n - 1 do values[i + 1] = (i * 7919 + round * 13) % 10007 * 0.01 - 50.0 end
  local sum = 0.0
  smallest, largest = values[1], values[1]
  for i = 1, n do
    local v = values[i]
    sum = sum + v
    if v < smallest then smallest = v end
    if v > largest then largest = v end
  end
  mean = sum / n
  local squares = 0.0
  for i = 1, n do
    local d = values[i] - mean
    squares = squares + d * d
  end
  variance = squares / (n - 1)
end
print(string.format("mean = %.15g", mean))
print(string.format("variance = %.15g", variance))
print(string.format("smallest = %.15g", smallest))
print(string.format("largest = %.15g", largest))
