-- Invoice due dates by payment terms (net days, end of month plus days, a fixed day of the next month), moved off weekends and public holidays to the next working day; payments on working days, late-payment interest accrued day by day between the due date and the payment date under half-yearly rates, and an aging of open receivables every working day and every month end.

-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(year, month, day)
  if month < 3 then
    year = year - 1
    month = month + 12
  end
  return 365 * year + year // 4 - year // 100 + year // 400 + (153 * (month - 3) + 2) // 5 + day - 693900
end

local function splitDate(serial)
  local z = serial + 693899
  local era = z // 146097
  local doe = z - era * 146097
  local yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
  local doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
  local mp = (5 * doy + 2) // 153
  local day = doy - (153 * mp + 2) // 5 + 1
  local month = mp < 10 and mp + 3 or mp - 9
  local year = yoe + era * 400
  if month <= 2 then year = year + 1 end
  return year, month, day
end

local monthDays = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
local function daysInMonth(year, month)
  if month == 2 and year % 4 == 0 and (year % 100 ~= 0 or year % 400 == 0) then return 29 end
  return monthDays[month]
end

-- 1 for Monday .. 7 for Sunday
local function weekday(serial)
  return (serial + 5) % 7 + 1
end

local function dateText(serial)
  return string.format("%d-%02d-%02d", splitDate(serial))
end

-- a date as the run prints a date value
local function stamp(serial)
  return os.date("!%Y-%m-%d %H:%M:%S", (serial - 25569) * 86400)
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- Easter Sunday of a year (Gregorian calendar)
local function easter(year)
  local a, b, c = year % 19, year // 100, year % 100
  local d, e = b // 4, b % 4
  local f = (b + 8) // 25
  local g = (b - f + 1) // 3
  local h = (19 * a + b - d - g + 15) % 30
  local i, k = c // 4, c % 4
  local l = (32 + 2 * e + 2 * i - h - k) % 7
  local m = (a + 11 * h + 22 * l) // 451
  local n = h + l - 7 * m + 114
  return dayNumber(year, n // 31, n % 31 + 1)
end

-- public holidays of three years: fixed ones and those that follow Easter
local holidayList, isHoliday = {}, {}
local holidaysOnWeekend = 0
for y = 2024, 2026 do
  local e = easter(y)
  for _, day in ipairs({ dayNumber(y, 1, 1), dayNumber(y, 5, 1), dayNumber(y, 10, 3), dayNumber(y, 12, 25),
                         dayNumber(y, 12, 26), e - 2, e + 1, e + 39, e + 50 }) do
    holidayList[#holidayList + 1] = day
    isHoliday[day] = true
    if weekday(day) > 5 then holidaysOnWeekend = holidaysOnWeekend + 1 end
  end
end
table.sort(holidayList)

local function workingDayFrom(n)
  while weekday(n) > 5 or isHoliday[n] do n = n + 1 end
  return n
end

-- the due day under terms such as "NET30", "EOM15" or "FIX10" ("FIX31": the next month's end)
local function termsDue(terms, invoiceDay)
  local days = tonumber(terms:sub(4, 5))
  local kind = terms:sub(1, 3)
  local y, m = splitDate(invoiceDay)
  if kind == "NET" then
    return invoiceDay + days
  elseif kind == "EOM" then
    return dayNumber(y, m, daysInMonth(y, m)) + days
  elseif kind == "FIX" then
    m = m + 1
    if m > 12 then m, y = 1, y + 1 end
    return dayNumber(y, m, math.min(days, daysInMonth(y, m)))
  end
  return invoiceDay
end

-- late-payment interest: base rate plus nine points, set every half year
local rates = {
  { from = dayNumber(2024, 1, 1), rate = 0.1262, basis = 366 },
  { from = dayNumber(2024, 7, 1), rate = 0.1237, basis = 366 },
  { from = dayNumber(2025, 1, 1), rate = 0.1127, basis = 365 },
  { from = dayNumber(2025, 7, 1), rate = 0.1027, basis = 365 },
  { from = dayNumber(2026, 1, 1), rate = 0.1027, basis = 365 },
  { from = dayNumber(2026, 7, 1), rate = 0.1027, basis = 365 },
}

local codes = { "NET14", "NET30", "NET60", "EOM15", "EOM30", "FIX10", "FIX31" }

-- customers: terms, usual delay after the due date, some who leave bills unpaid
local custTerm, custDelay, custSlow = {}, {}, {}
local seed = 11
for c = 1, 120 do
  seed = (seed * 75 + 74) % 65537
  custTerm[c] = seed % 7 + 1
  custDelay[c] = seed % 31 - 10
  custSlow[c] = seed % 19 == 0
end

-- two years of invoices on working days, paid up to the end of March 2026
local invoiced, due, paid, cents = {}, {}, {}, {}
local termCounts = { 0, 0, 0, 0, 0, 0, 0 }
local dueWeekdays = { 0, 0, 0, 0, 0, 0, 0 }
local movedWeekend, movedHoliday = 0, 0
local firstDue, lastDue = math.huge, 0
local paidOnTime, paidLate, unpaid, lateDays = 0, 0, 0, 0
local interestCharged, interestCents, largestInterest, largestInterestPaid = 0, 0, 0, 0
local never = dayNumber(2100, 1, 1)
local cutoff = dayNumber(2026, 3, 31)
local first, last = dayNumber(2024, 1, 1), dayNumber(2025, 12, 31)
local invoices = 0
for n = first, last do
  if weekday(n) <= 5 and not isHoliday[n] then
    seed = (seed * 75 + 74) % 65537
    for _ = 1, 32 + seed % 16 do
      seed = (seed * 75 + 74) % 65537
      local c = seed % 120 + 1
      invoices = invoices + 1
      local i = invoices
      invoiced[i] = n
      local amountCents = 5000 + seed * 7 % 250000
      cents[i] = amountCents
      local t = custTerm[c]
      termCounts[t] = termCounts[t] + 1
      local dueDay = termsDue(codes[t], n)
      if weekday(dueDay) > 5 then
        movedWeekend = movedWeekend + 1
      elseif isHoliday[dueDay] then
        movedHoliday = movedHoliday + 1
      end
      dueDay = workingDayFrom(dueDay)
      due[i] = dueDay
      local wd = weekday(dueDay)
      dueWeekdays[wd] = dueWeekdays[wd] + 1
      if dueDay < firstDue then firstDue = dueDay end
      if dueDay > lastDue then lastDue = dueDay end

      seed = (seed * 75 + 74) % 65537
      local payDay
      if custSlow[c] and seed % 3 == 0 then
        payDay = cutoff + 1
      else
        payDay = dueDay + custDelay[c] + seed % 13 - 6
        if payDay <= n then payDay = n + 1 end
        payDay = workingDayFrom(payDay)
      end
      if payDay > cutoff then
        paid[i] = never
        unpaid = unpaid + 1
      else
        paid[i] = payDay
        if payDay <= dueDay then
          paidOnTime = paidOnTime + 1
        else
          paidLate = paidLate + 1
          lateDays = lateDays + payDay - dueDay
          -- interest for each day after the due date up to the payment
          local amount = amountCents / 100.0
          local accrued = 0.0
          local r = 1
          for d = dueDay + 1, payDay do
            while r < #rates and rates[r + 1].from <= d do r = r + 1 end
            local period = rates[r]
            accrued = accrued + amount * period.rate / period.basis
          end
          local interest = math.floor(accrued * 100.0 + 0.5)
          if interest >= 100 then
            interestCharged = interestCharged + 1
            interestCents = interestCents + interest
            if interest > largestInterest then
              largestInterest = interest
              largestInterestPaid = payDay
            end
          end
        end
      end
    end
  end
end

-- aging of the open items every working day and at every month end
local reports, openItems, overdueItems, overdueDays = 0, 0, 0, 0
local worstOverdue, worstOverdueDue, worstReport = 0, 0, ""
local peakReport, peakOverdueCents = 0, 0
local lastReport = 0
local aging = { 0, 0, 0, 0, 0 }
for n = first, last do
  local y, m, d = splitDate(n)
  if (weekday(n) <= 5 and not isHoliday[n]) or d == daysInMonth(y, m) then
    reports = reports + 1
    aging = { 0, 0, 0, 0, 0 }
    for i = 1, invoices do
      if invoiced[i] > n then break end
      if paid[i] > n then
        openItems = openItems + 1
        local dueDay = due[i]
        local b
        if dueDay >= n then
          b = 1
        elseif dueDay + 30 >= n then
          b = 2
        elseif dueDay + 60 >= n then
          b = 3
        elseif dueDay + 90 >= n then
          b = 4
        else
          b = 5
        end
        aging[b] = aging[b] + cents[i]
        if b > 1 then
          overdueItems = overdueItems + 1
          local days = n - dueDay
          overdueDays = overdueDays + days
          if days > worstOverdue then
            worstOverdue = days
            worstOverdueDue = dueDay
            worstReport = dateText(n)
          end
        end
      end
    end
    local overdueCents = aging[2] + aging[3] + aging[4] + aging[5]
    if overdueCents > peakOverdueCents then
      peakOverdueCents = overdueCents
      peakReport = n
    end
    lastReport = n
  end
end
local agingText = string.format("%s: not due %s, 1-30 %s, 31-60 %s, 61-90 %s, over 90 %s", dateText(lastReport),
  money(aging[1]), money(aging[2]), money(aging[3]), money(aging[4]), money(aging[5]))

local stamps = {}
for k, day in ipairs(holidayList) do stamps[k] = stamp(day) end
print("holiday = [" .. table.concat(stamps, ", ") .. "]")
print("holidays = " .. #holidayList)
print("holidaysOnWeekend = " .. holidaysOnWeekend)
print("invoices = " .. invoices)
print("termCounts = [" .. table.concat(termCounts, ", ") .. "]")
print("movedWeekend = " .. movedWeekend)
print("movedHoliday = " .. movedHoliday)
print("dueWeekdays = [" .. table.concat(dueWeekdays, ", ") .. "]")
print("firstDue = " .. stamp(firstDue))
print("lastDue = " .. stamp(lastDue))
print("paidOnTime = " .. paidOnTime)
print("paidLate = " .. paidLate)
print("unpaid = " .. unpaid)
print("lateDays = " .. lateDays)
print("interestCharged = " .. interestCharged)
print("interestCents = " .. interestCents)
print("largestInterest = " .. largestInterest)
print("largestInterestPaid = " .. stamp(largestInterestPaid))
print("reports = " .. reports)
print("openItems = " .. openItems)
print("overdueItems = " .. overdueItems)
print("overdueDays = " .. overdueDays)
print("worstOverdue = " .. worstOverdue)
print("worstOverdueDue = " .. stamp(worstOverdueDue))
print('worstReport = "' .. worstReport .. '"')
print("peakReport = " .. stamp(peakReport))
print("peakOverdueCents = " .. peakOverdueCents)
print("lastReport = " .. stamp(lastReport))
print("agingCents = [" .. table.concat(aging, ", ") .. "]")
print('agingText = "' .. agingText .. '"')
