local low, high = {}, {}
local n = 1500
for i = 1, n do
  low[i] = (i - 1) * 37 % 1000
  high[i] = (i - 1) * 91 % 1000
end
local count = 0
for i = 1, n do
  local a = low[i]
  for j = 1, n do
    local b = high[j]
    if a < b and (a + b > 900 or a == b - 1) then count = count + 1 end
  end
end
print("result = " .. count)
