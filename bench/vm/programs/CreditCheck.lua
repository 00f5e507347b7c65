local approved, held, rejected, approvedValue, overrides = 0, 0, 0, 0.0, 0

local function exposure(open, orderValue, overdue)
  return open + orderValue + overdue * 0.5
end

local limit, open, overdue, keyAccount, onStop = {}, {}, {}, {}, {}
local n = 800
local seed = 17
for c = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  limit[c] = 1000.0 * (seed % 50 + 5)
  open[c] = (seed % 40000) * 1.0
  overdue[c] = 0.0
  if seed % 7 == 0 then overdue[c] = (seed % 9000) * 1.0 end
  keyAccount[c] = seed % 11 == 0
  onStop[c] = seed % 29 == 0
end
for i = 0, 199999 do
  seed = (seed * 75 + 74) % 65537
  local c = seed % n
  local value = seed % 5000 + 0.25
  if onStop[c] then
    rejected = rejected + 1
  else
    local e = exposure(open[c], value, overdue[c])
    if e <= limit[c] and overdue[c] < limit[c] * 0.1 then
      approved = approved + 1
      open[c] = open[c] + value
      approvedValue = approvedValue + value
    elseif keyAccount[c] and e <= limit[c] * 1.2 or value < 50.0 then
      overrides = overrides + 1
      open[c] = open[c] + value
    else
      held = held + 1
    end
  end
  if i % 3 == 0 then
    c = seed * 7 % n
    if open[c] > 500.0 then open[c] = open[c] - 500.0 else open[c] = 0.0 end
  end
end
local function g(x) return string.format("%.15g", x) end
print("approved = " .. approved)
print("held = " .. held)
print("rejected = " .. rejected)
print("approvedValue = " .. g(approvedValue))
print("overrides = " .. overrides)
