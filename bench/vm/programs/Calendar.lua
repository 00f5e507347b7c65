local monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}

local function isLeap(year)
  return year % 4 == 0 and year % 100 ~= 0 or year % 400 == 0
end

local function daysInMonth(year, month)
  if month == 2 and isLeap(year) then return 29 end
  return monthDays[month]
end

-- Days since 1 January 1900.
local function dayNumber(year, month, day)
  local y = year - 1
  local n = 365 * (year - 1900) + y // 4 - y // 100 + y // 400 - 460
  for m = 1, month - 1 do n = n + daysInMonth(year, m) end
  return n + day - 1
end

-- 0 is Monday, 6 is Sunday.
local function weekday(year, month, day)
  return dayNumber(year, month, day) % 7
end

local workdays, fridays13, weekendMonthEnds, dueChecksum, lastDue = 0, 0, 0, 0, ""
for year = 1900, 2899 do
  for month = 1, 12 do
    local last = daysInMonth(year, month)
    for day = 1, last do
      local wd = weekday(year, month, day)
      if wd < 5 then workdays = workdays + 1 end
      if day == 13 and wd == 4 then fridays13 = fridays13 + 1 end
    end
    if weekday(year, month, last) >= 5 then weekendMonthEnds = weekendMonthEnds + 1 end
    -- an invoice of the 20th is due 30 days later, at the end of that month
    local dueYear, dueMonth, dueDay = year, month, 20 + 30
    while dueDay > daysInMonth(dueYear, dueMonth) do
      dueDay = dueDay - daysInMonth(dueYear, dueMonth)
      dueMonth = dueMonth + 1
      if dueMonth > 12 then
        dueMonth = 1
        dueYear = dueYear + 1
      end
    end
    dueDay = daysInMonth(dueYear, dueMonth)
    dueChecksum = (dueChecksum * 31 + dayNumber(dueYear, dueMonth, dueDay) - dayNumber(year, month, 20)) % 1000003
    lastDue = string.format("%d-%02d-%02d", dueYear, dueMonth, dueDay)
  end
end
print("days = " .. dayNumber(2899, 12, 31) - dayNumber(1900, 1, 1) + 1)
print("workdays = " .. workdays)
print("fridays13 = " .. fridays13)
print("weekendMonthEnds = " .. weekendMonthEnds)
print("dueChecksum = " .. dueChecksum)
print('lastDue = "' .. lastDue .. '"')
