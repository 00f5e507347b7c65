-- open items of 600 customers, 8 each: amount and paid in cents, due day,
-- dunning level, a status code
local amount, paid, dueDay, level, status, blocked = {}, {}, {}, {}, {}, {}
local seed, n = 11, 4800
for k = 1, n do
  seed = (seed * 75 + 74) % 65537
  local a = seed % 90000 + 1000
  amount[k] = a
  if seed % 5 == 0 then
    paid[k] = a
  elseif seed % 5 == 1 then
    paid[k] = a // 2
  else
    paid[k] = 0
  end
  dueDay[k] = seed % 120
  level[k] = seed % 4
  if seed % 17 == 0 then
    status[k] = "DISPUTE"
  elseif paid[k] == a then
    status[k] = "PAID"
  else
    status[k] = "OPEN"
  end
end
for c = 1, 600 do blocked[c] = false end
local reminders, finalNotices, blockedCustomers, disputed, overdueCents = 0, 0, 0, 0, 0
-- a dunning run every day for 60 days
for today = 60, 119 do
  for c = 1, 600 do
    local worst = 0
    for k = (c - 1) * 8 + 1, (c - 1) * 8 + 8 do
      local open = amount[k] - paid[k]
      if status[k] == "DISPUTE" then
        if today == 60 then disputed = disputed + 1 end
      elseif open > 0 and dueDay[k] < today and (level[k] < 3 or open > 50000) then
        overdueCents = (overdueCents + open) % 1000000007
        if today - dueDay[k] > 30 and level[k] >= 2 then
          finalNotices = finalNotices + 1
          if level[k] > worst then worst = level[k] end
        elseif today - dueDay[k] > 7 or open > 80000 then
          reminders = reminders + 1
        end
      end
    end
    if worst == 3 and not blocked[c] then
      blocked[c] = true
      blockedCustomers = blockedCustomers + 1
    end
  end
end
print("reminders = " .. reminders)
print("finalNotices = " .. finalNotices)
print("blockedCustomers = " .. blockedCustomers)
print("disputed = " .. disputed)
print("overdueCents = " .. overdueCents)
