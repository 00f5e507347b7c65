-- Deferred revenue of service contracts signed 2023-2025, kept as day numbers (days since 30 December
-- 1899). Licences are earned day by day, support contracts by working days (weekends and the fixed
-- holidays off), maintenance plans month by month from the first of the month after signing. Each
-- contract's price is spread over the calendar months of its term by the cumulative method, so the
-- months add up to the price exactly. Gives the revenue of each month of 2025, what is still deferred
-- at the year end, and the due dates of the invoices (end of month plus 30, moved to a working day).

local seed = 8128
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local DAYS = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
local TERMS = { [0] = 1, 3, 6, 12, 24, 36 }
local HOLIDAYS = { [1] = { [1] = true }, [5] = { [1] = true }, [10] = { [3] = true }, [12] = { [25] = true, [26] = true } }

local function isLeap(y)
  return (y % 4 == 0 and y % 100 ~= 0) or y % 400 == 0
end

local function monthDays(y, m)
  if m == 2 and isLeap(y) then return 29 end
  return DAYS[m]
end

-- Day number of a date in 1901-2099.
local function dayNumber(y, m, d)
  local n = 2 + (y - 1900) * 365 + (y - 1901) // 4
  for i = 1, m - 1 do n = n + monthDays(y, i) end
  return n + d - 1
end

local function splitDate(day)
  local y = 1900 + (day - 2) * 100 // 36525
  if dayNumber(y + 1, 1, 1) <= day then y = y + 1 end
  if dayNumber(y, 1, 1) > day then y = y - 1 end
  local rest = day - dayNumber(y, 1, 1)
  local m = 1
  while rest >= monthDays(y, m) do
    rest = rest - monthDays(y, m)
    m = m + 1
  end
  return y, m, rest + 1
end

-- 0 for Monday to 6 for Sunday.
local function weekday(day)
  return (day + 5) % 7
end

local function monthEnd(day)
  local y, m, d = splitDate(day)
  return day + monthDays(y, m) - d
end

-- Months later, on the same day or the month's last; a month end stays a month end.
local function addMonths(day, months)
  local y, m, d = splitDate(day)
  local atEnd = d == monthDays(y, m)
  m = m + months
  y = y + (m - 1) // 12
  m = (m - 1) % 12 + 1
  local last = monthDays(y, m)
  if atEnd or d > last then d = last end
  return dayNumber(y, m, d)
end

local function isHoliday(m, d)
  local days = HOLIDAYS[m]
  return days ~= nil and days[d] == true
end

-- Working days between two days of one month, both counted.
local function workingDaysInMonth(m, first, last, firstDay)
  local n = 0
  local wd = weekday(firstDay)
  for d = first, last do
    if wd < 5 and not isHoliday(m, d) then n = n + 1 end
    wd = (wd + 1) % 7
  end
  return n
end

local function nextWorkingDay(day)
  local _, m, d = splitDate(day)
  while weekday(day) >= 5 or isHoliday(m, d) do
    day = day + 1
    _, m, d = splitDate(day)
  end
  return day
end

local function dateText(day)
  return string.format("%04d-%02d-%02d", splitDate(day))
end

local contracts, monthEndStarts, deferredUnits, deferredCents, dueMoved, checksum = 0, 0, 0, 0, 0, 0
local byKind = { 0, 0, 0 }
local revenue2025 = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
local dueByWeekday = { 0, 0, 0, 0, 0 }

local cut = dayNumber(2025, 12, 31)
local workingDays2025 = 0
for m = 1, 12 do
  workingDays2025 = workingDays2025 + workingDaysInMonth(m, 1, monthDays(2025, m), dayNumber(2025, m, 1))
end

local latest = 0
for _ = 1, 12000 do
  local sign = dayNumber(2023, 1, 1) + random(1095)
  local kind = random(3)
  local term = TERMS[random(6)]
  local price = 1000 + random(999000)
  contracts = contracts + 1
  byKind[kind + 1] = byKind[kind + 1] + 1

  -- invoiced on signing, due at the end of the month plus 30 days, on a working day
  local due = nextWorkingDay(monthEnd(sign) + 30)
  if due ~= monthEnd(sign) + 30 then dueMoved = dueMoved + 1 end
  local wd = weekday(due) + 1
  dueByWeekday[wd] = dueByWeekday[wd] + 1

  local start = kind == 2 and monthEnd(sign) + 1 or sign
  if start == monthEnd(start) then monthEndStarts = monthEndStarts + 1 end
  local last = addMonths(start, term) - 1
  if last > latest then latest = last end

  -- the calendar months of the term: days, or working days, of each
  local y0, m0 = splitDate(start)
  local y, m = y0, m0
  local units, total = {}, 0
  local ms = start
  while ms <= last do
    local firstOfMonth = dayNumber(y, m, 1)
    local me = math.min(firstOfMonth + monthDays(y, m) - 1, last)
    local u
    if kind == 1 then
      u = workingDaysInMonth(m, ms - firstOfMonth + 1, me - firstOfMonth + 1, ms)
    elseif kind == 0 then
      u = me - ms + 1
    else
      u = 1
    end
    units[#units + 1] = u
    total = total + u
    ms = me + 1
    if m == 12 then y, m = y + 1, 1 else m = m + 1 end
  end

  -- price spread by the cumulative share, rounded half up
  y, m = y0, m0
  local sofar, before = 0, 0
  for i, u in ipairs(units) do
    sofar = sofar + u
    local now = (price * sofar + total // 2) // total
    local amount = now - before
    before = now
    local month = (y - 2025) * 12 + m
    if month >= 1 and month <= 12 then revenue2025[month] = revenue2025[month] + amount end
    if month == 12 or (month < 12 and i == #units) then
      deferredUnits = deferredUnits + (price - now) // 100
      deferredCents = deferredCents + (price - now) % 100
    end
    checksum = (checksum * 7 + amount % 10007) % 1000003
    if m == 12 then y, m = y + 1, 1 else m = m + 1 end
  end
  if start > cut then
    deferredUnits = deferredUnits + price // 100
    deferredCents = deferredCents + price % 100
  end
end
deferredUnits = deferredUnits + deferredCents // 100
deferredCents = deferredCents % 100

print("contracts = " .. contracts)
print("byKind = [" .. table.concat(byKind, ", ") .. "]")
print("monthEndStarts = " .. monthEndStarts)
print("revenue2025 = [" .. table.concat(revenue2025, ", ") .. "]")
print("deferredUnits = " .. deferredUnits)
print("deferredCents = " .. deferredCents)
print("dueMoved = " .. dueMoved)
print("dueByWeekday = [" .. table.concat(dueByWeekday, ", ") .. "]")
print("workingDays2025 = " .. workingDays2025)
print('latestEnd = "' .. dateText(latest) .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
