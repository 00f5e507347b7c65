local found = 0
local isPrime = {}
local n = 30000
for round = 1, 100 do
  for i = 2, n do isPrime[i] = true end
  local i = 2
  while i * i <= n do
    if isPrime[i] then
      for k = i * i, n, i do isPrime[k] = false end
    end
    i = i + 1
  end
  for i = 2, n do
    if isPrime[i] then found = found + 1 end
  end
end
print("result = " .. found // 100)
print("found = " .. found)
