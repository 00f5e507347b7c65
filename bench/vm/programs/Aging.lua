-- Dates are day numbers counted from 30 December 1899.
local function dateText(d)
  return os.date("!%Y-%m-%d %H:%M:%S", (d - 25569) * 86400)
end

-- open invoices: issue date, due date, amount
local start = 44927
local n = 5000
local issued, due, amount = {}, {}, {}
local seed = 21
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  issued[i] = start + seed % 700
  local terms
  if seed % 3 == 0 then
    terms = 14
  elseif seed % 3 == 1 then
    terms = 30
  else
    terms = 60
  end
  due[i] = issued[i] + terms
  amount[i] = seed % 5000 * 1.25 + 10.0
end
-- an aging run every day of 600, each over every invoice issued by then
local current, days30, days60, days90, overdue = 0.0, 0.0, 0.0, 0.0, 0
local oldestDue = start + 1000
local asOf = start + 200
for run = 1, 600 do
  asOf = asOf + 1
  for i = 1, n do
    if issued[i] <= asOf then
      local d = due[i]
      if d >= asOf then
        current = current + amount[i]
      elseif d + 30 >= asOf then
        days30 = days30 + amount[i]
      elseif d + 60 >= asOf then
        days60 = days60 + amount[i]
      else
        days90 = days90 + amount[i]
      end
      if d < asOf then
        overdue = overdue + 1
        if d < oldestDue then oldestDue = d end
      end
    end
  end
end
print(string.format("current = %.15g", current))
print(string.format("days30 = %.15g", days30))
print(string.format("days60 = %.15g", days60))
print(string.format("days90 = %.15g", days90))
print("overdue = " .. overdue)
print("oldestDue = " .. dateText(oldestDue))
print("lastRun = " .. dateText(asOf))
