local sorted = {}
local n = 30000
for i = 1, n do sorted[i] = (i - 1) * 3 + 1 end
local found, missing, steps = 0, 0, 0
for i = 0, 399999 do
  local key = i * 7 % 90000
  local low, high = 1, n
  while low <= high do
    local mid = (low + high) // 2
    steps = steps + 1
    if sorted[mid] < key then
      low = mid + 1
    elseif sorted[mid] > key then
      high = mid - 1
    else
      break
    end
  end
  if low <= high then found = found + 1 else missing = missing + 1 end
end
print("found = " .. found)
print("missing = " .. missing)
print("steps = " .. steps)
