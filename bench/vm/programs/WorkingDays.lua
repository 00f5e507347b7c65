-- Bank-holiday calendar and working days: Easter by the Gregorian computus for 1950-2150, fixed and movable
-- holidays with substitute days, working days per year, then working days between seeded pairs of dates,
-- trade settlement at T+2 and due dates moved to the next working day.

-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(n)
  return os.date("!%d.%m.%Y", (n - 25569) * 86400)
end

local function isLeap(y)
  return y % 4 == 0 and y % 100 ~= 0 or y % 400 == 0
end

local monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local function monthLength(y, m)
  if m == 2 and isLeap(y) then return 29 end
  return monthDays[m]
end

-- Monday is 0, Sunday 6
local function weekday(n) return (n + 5) % 7 end

local function easter(y)
  local a, b, c = y % 19, y // 100, y % 100
  local d, e = b // 4, b % 4
  local f = (b + 8) // 25
  local g = (b - f + 1) // 3
  local h = (19 * a + b - d - g + 15) % 30
  local i, k = c // 4, c % 4
  local l = (32 + 2 * e + 2 * i - h - k) % 7
  local m = (a + 11 * h + 22 * l) // 451
  local n = h + l - 7 * m + 114
  return dayNumber(y, n // 31, n % 31 + 1)
end

-- Park-Miller minimal standard generator
local seed = 20240917
local function random(range)
  seed = seed * 16807 % 2147483647
  return seed % range
end

-- Easter over two centuries
local easterByDate = {}
for i = 1, 35 do easterByDate[i] = 0 end
local easterInMarch, earliest, latest = 0, nil, nil
for y = 1950, 2150 do
  local e = easter(y)
  local offset = e - dayNumber(y, 3, 22)
  easterByDate[offset + 1] = easterByDate[offset + 1] + 1
  if offset < 10 then easterInMarch = easterInMarch + 1 end
  if not earliest or offset < earliest.offset then earliest = {offset = offset, day = e} end
  if not latest or offset > latest.offset then latest = {offset = offset, day = e} end
end

-- holidays 1990-2070
local holiday = {}
local holidayDays, holidayClashes, substituteDays = 0, 0, 0
local function mark(day)
  if holiday[day] then
    holidayClashes = holidayClashes + 1
  else
    holidayDays = holidayDays + 1
  end
  holiday[day] = true
end
local fixed = {{1, 1, true}, {5, 1}, {10, 3}, {12, 25, true}, {12, 26, true}}
local lastDay = dayNumber(1990, 1, 1) + 29600
for y = 1990, 2070 do
  local e = easter(y)
  for _, offset in ipairs({-2, 1, 39, 50}) do mark(e + offset) end
  for _, f in ipairs(fixed) do mark(dayNumber(y, f[1], f[2])) end
  -- New Year and Christmas on a weekend are made up on the next free weekday
  for _, f in ipairs(fixed) do
    local day = dayNumber(y, f[1], f[2])
    if f[3] and weekday(day) >= 5 then
      repeat day = day + 1 until weekday(day) < 5 and not holiday[day]
      if day < lastDay then
        holiday[day] = true
        substituteDays = substituteDays + 1
      end
    end
  end
end

local function working(day)
  return weekday(day) < 5 and not holiday[day]
end

-- working days per year and the longest stretch without one
local workingDaysByYear = {}
local run, runStart, bestRun, longestBreak = 0, 0, 0, ""
for y = 1990, 2070 do
  local count = 0
  for day = dayNumber(y, 1, 1), dayNumber(y + 1, 1, 1) - 1 do
    if working(day) then
      count = count + 1
      run = 0
    else
      if run == 0 then runStart = day end
      run = run + 1
      if run > bestRun then
        bestRun = run
        longestBreak = string.format("%s-%s (%d days)", dateText(runStart), dateText(day), run)
      end
    end
  end
  workingDaysByYear[#workingDaysByYear + 1] = count
end

-- seeded pairs of dates
local function randomDate(y)
  local m = 1 + random(12)
  return dayNumber(y, m, 1 + random(monthLength(y, m)))
end

local zeros = function() return {0, 0, 0, 0, 0, 0, 0} end
local tradesByWeekday, settlementsByWeekday, dueMovedByWeekday = zeros(), zeros(), zeros()
local workingDaysTotal, emptySpans, longestSpan, lateSettlements = 0, 0, 0, 0
local dueMoved, longestMove, checksum = 0, 0, 0
local pairs = 60000
for _ = 1, pairs do
  local y = 1990 + random(79)
  local from = randomDate(y)
  local upto
  local kind = random(4)
  if kind == 0 then
    upto = from + random(15)
  elseif kind == 1 then
    upto = from + 20 + random(80)
  else
    upto = randomDate(y + random(2))
  end
  if upto < from then from, upto = upto, from end

  local count = 0
  for day = from, upto - 1 do
    if working(day) then count = count + 1 end
  end
  workingDaysTotal = workingDaysTotal + count
  if count == 0 then emptySpans = emptySpans + 1 end
  longestSpan = math.max(longestSpan, count)

  -- a trade on the first date settles two working days later
  local wd = weekday(from) + 1
  tradesByWeekday[wd] = tradesByWeekday[wd] + 1
  local settle, left = from, 2
  while left > 0 do
    settle = settle + 1
    if working(settle) then left = left - 1 end
  end
  wd = weekday(settle) + 1
  settlementsByWeekday[wd] = settlementsByWeekday[wd] + 1
  if settle - from > 4 then lateSettlements = lateSettlements + 1 end

  -- a payment due on the second date is moved to the next working day
  local due = upto
  while not working(due) do due = due + 1 end
  local moved = due - upto
  if moved > 0 then
    dueMoved = dueMoved + 1
    wd = weekday(upto) + 1
    dueMovedByWeekday[wd] = dueMovedByWeekday[wd] + 1
    longestMove = math.max(longestMove, moved)
  end
  checksum = (checksum * 31 + count * 7 + settle - from + moved) % 1000003
end

local function list(t) return "[" .. table.concat(t, ", ") .. "]" end
print("easterInMarch = " .. easterInMarch)
print("easterByDate = " .. list(easterByDate))
print('earliestEaster = "' .. dateText(earliest.day) .. '"')
print('latestEaster = "' .. dateText(latest.day) .. '"')
print("holidayDays = " .. holidayDays)
print("holidayClashes = " .. holidayClashes)
print("substituteDays = " .. substituteDays)
print("workingDaysByYear = " .. list(workingDaysByYear))
print('longestBreak = "' .. longestBreak .. '"')
print("pairs = " .. pairs)
print("workingDaysTotal = " .. workingDaysTotal)
print("emptySpans = " .. emptySpans)
print("longestSpan = " .. longestSpan)
print("tradesByWeekday = " .. list(tradesByWeekday))
print("settlementsByWeekday = " .. list(settlementsByWeekday))
print("lateSettlements = " .. lateSettlements)
print("dueMoved = " .. dueMoved)
print("dueMovedByWeekday = " .. list(dueMovedByWeekday))
print("longestMove = " .. longestMove)
print("checksum = " .. checksum)
print("seed = " .. seed)
