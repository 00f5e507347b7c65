-- Holiday accrual for a year: entitlement by length of service, monthly pro-rata accrual for part-timers, leave requests walked over working days and public holidays, carry-over expiry, leaver payouts and the year-end liability.

-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateOf(n)
  return os.date("!*t", (n - 25569) * 86400)
end

local function dateText(n)
  return os.date("!%d.%m.%Y", (n - 25569) * 86400)
end

-- whole years of service completed on a date
local function serviceYears(hired, y, m, d)
  local years = y - hired.year
  if m < hired.month or m == hired.month and d < hired.day then years = years - 1 end
  return years
end

local function band(years)
  if years < 2 then return 1
  elseif years < 5 then return 2
  elseif years < 10 then return 3
  else return 4 end
end

-- days of leave for a full year in a service band
local entitlement = {20, 22, 25, 28}

local jan1, mar31, dec31 = dayNumber(2025, 1, 1), dayNumber(2025, 3, 31), dayNumber(2025, 12, 31)
local months, monthOf = {}, {}
for m = 1, 12 do
  local first = dayNumber(2025, m, 1)
  local days = (m < 12 and dayNumber(2025, m + 1, 1) or dayNumber(2026, 1, 1)) - first
  local last = first + days - 1
  months[m] = {first = first, days = days, last = last, ends = dateOf(last)}
  for d = first, last do monthOf[d] = months[m] end
end
-- public holidays, and New Year of the following year
local holiday = {}
for _, hd in ipairs({{2025, 1, 1}, {2025, 4, 18}, {2025, 4, 21}, {2025, 5, 1}, {2025, 5, 29}, {2025, 6, 9},
    {2025, 10, 3}, {2025, 12, 25}, {2025, 12, 26}, {2026, 1, 1}}) do
  holiday[dayNumber(hd[1], hd[2], hd[3])] = true
end

local employees, requests, approved, rejectedShort, rejectedLeaving = 0, 0, 0, 0, 0
local leaveDaysTaken, holidayHits, leavers, overdrawnLeavers = 0, 0, 0, 0
local bandCounts = {0, 0, 0, 0}
local accruedDays, carryForfeited, payoutTotal, liability, carryNext = 0.0, 0.0, 0.0, 0.0, 0.0
local longest, longestLeave = 0, ""

local fteOf = {100, 80, 60, 50}
local seed = 17
for e = 0, 3499 do
  seed = (seed * 75 + 74) % 65537
  local hire = dayNumber(2005 + seed % 21, 1 + seed // 21 % 12, 1 + seed // 252 % 28)
  local hired = dateOf(hire)
  local fte = fteOf[seed // 7 % 4 + 1]
  local salary = (250000 + seed * 7 % 450000) * fte // 100
  local rateCents = salary * 12 // 260
  seed = (seed * 75 + 74) % 65537
  local leaveDay = jan1 + seed * 3 % 365
  local leaving = seed % 9 == 0 and leaveDay > hire
  employees = employees + 1
  local first = math.max(hire, jan1)
  local last = leaving and leaveDay or dec31
  local years = serviceYears(hired, 2025, 1, 1)
  if years >= 0 then
    local b = band(years)
    bandCounts[b] = bandCounts[b] + 1
  end
  local carry = hire < jan1 and seed % 13 * 100 or 0
  local accrued, takenAcc = 0, 0
  local nextReq = first + seed % 40
  for day = first, last do
    if day == nextReq then
      -- a request for some working days starting today
      requests = requests + 1
      seed = (seed * 75 + 74) % 65537
      local need = seed % 7 == 0 and 15 or 1 + seed % 10
      local d, count = day, 0
      while count < need do
        if holiday[d] then
          holidayHits = holidayHits + 1
        elseif (d + 5) % 7 < 5 then
          count = count + 1
        end
        d = d + 1
      end
      local endDay = d - 1
      local advance = years >= 5 and 300 or 0
      if endDay > last then
        rejectedLeaving = rejectedLeaving + 1
      elseif carry + accrued - takenAcc + advance < need * 100 then
        rejectedShort = rejectedShort + 1
      else
        approved = approved + 1
        leaveDaysTaken = leaveDaysTaken + need
        local n = need * 100
        if day <= mar31 then
          local use = math.min(carry, n)
          carry = carry - use
          n = n - use
        end
        takenAcc = takenAcc + n
        if endDay - day + 1 > longest then
          longest = endDay - day + 1
          longestLeave = string.format("E%d %d days %s-%s", 10000 + e, need, dateText(day), dateText(endDay))
        end
      end
      nextReq = endDay + 15 + seed // 10 % 60
    end
    if day == mar31 then
      carryForfeited = carryForfeited + carry / 100.0
      carry = 0
    end
    local month = monthOf[day]
    if day == month.last or day == last then
      -- the month's share of the year's entitlement, for the days employed
      local ends = month.ends
      years = serviceYears(hired, ends.year, ends.month, ends.day)
      local ent = entitlement[band(years)]
      local employed = day - math.max(month.first, first) + 1
      local n = math.floor(ent * fte / 100.0 / 12.0 * employed / month.days * 100.0 + 0.5)
      accrued = accrued + n
      accruedDays = accruedDays + n / 100.0
    end
  end
  local balance = carry + accrued - takenAcc
  if leaving then
    leavers = leavers + 1
    if balance > 0 then
      payoutTotal = payoutTotal + balance * rateCents / 10000.0
    elseif balance < 0 then
      overdrawnLeavers = overdrawnLeavers + 1
    end
  elseif balance > 0 then
    liability = liability + balance * rateCents / 10000.0
    if balance > 500 then
      carryNext = carryNext + 5.0
      carryForfeited = carryForfeited + (balance - 500) / 100.0
    else
      carryNext = carryNext + balance / 100.0
    end
  end
end

local function g(x) return string.format("%.15g", x) end
print("employees = " .. employees)
print("bandCounts = [" .. table.concat(bandCounts, ", ") .. "]")
print("accruedDays = " .. g(accruedDays))
print("requests = " .. requests)
print("approved = " .. approved)
print("rejectedShort = " .. rejectedShort)
print("rejectedLeaving = " .. rejectedLeaving)
print("leaveDaysTaken = " .. leaveDaysTaken)
print("holidayHits = " .. holidayHits)
print("carryForfeited = " .. g(carryForfeited))
print("leavers = " .. leavers)
print("overdrawnLeavers = " .. overdrawnLeavers)
print("payoutTotal = " .. g(payoutTotal))
print("liability = " .. g(liability))
print("carryNext = " .. g(carryNext))
print('longestLeave = "' .. longestLeave .. '"')
