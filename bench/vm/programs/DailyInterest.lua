-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(d)
  return os.date("!%Y-%m-%d %H:%M:%S", (d - 25569) * 86400)
end

local function isLeap(year)
  return year % 4 == 0 and (year % 100 ~= 0 or year % 400 == 0)
end

local monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}

local function daysInMonth(year, month)
  if month == 2 and isLeap(year) then return 29 end
  return monthDays[month]
end

local function daysInYear(year)
  return isLeap(year) and 366 or 365
end

local function round2(x)
  return math.floor(x * 100 + 0.5) / 100
end

local periodEnd = dayNumber(2025, 12, 31)
local accounts = 450
local balance, rate, opened = {}, {}, {}
local seed = 5
for a = 1, accounts do
  seed = (seed * 75 + 74) % 65537
  balance[a] = seed % 3000 * 5.0 + 100.0
  rate[a] = 0.005 + seed % 9 * 0.0045
  opened[a] = dayNumber(2022 + seed % 2, 1 + seed % 12, 1 + seed % 28)
end
local capitalisations, feeDays = 0, 0
local interestTotal, closingTotal, largestInterest = 0.0, 0.0, 0.0
for a = 1, accounts do
  local accrued = 0.0
  local year, month, dd = 2022, 1, 1
  for day = dayNumber(2022, 1, 1), periodEnd do
    if day >= opened[a] then
      -- a small balance earns nothing and pays a fee on the 1st
      if balance[a] < 1000.0 then
        if dd == 1 then
          balance[a] = balance[a] - 2.5
          feeDays = feeDays + 1
        end
      else
        accrued = accrued + balance[a] * rate[a] / daysInYear(year)
      end
      -- withdrawals on the 15th, deposits on the 28th
      if dd == 15 and balance[a] > 5000.0 then balance[a] = balance[a] - balance[a] * 0.02 end
      if dd == 28 then balance[a] = balance[a] + 150.0 end
    end
    if dd == daysInMonth(year, month) then
      -- month end: the interest is added to the balance
      local interest = round2(accrued)
      if interest > 0.0 then
        balance[a] = balance[a] + interest
        interestTotal = interestTotal + interest
        if interest > largestInterest then largestInterest = interest end
        capitalisations = capitalisations + 1
      end
      accrued = 0.0
      dd = 1
      month = month + 1
      if month > 12 then
        month = 1
        year = year + 1
      end
    else
      dd = dd + 1
    end
  end
  closingTotal = closingTotal + round2(balance[a])
end
local function g(x) return string.format("%.15g", x) end
print("accounts = " .. accounts)
print("capitalisations = " .. capitalisations)
print("feeDays = " .. feeDays)
print("interestTotal = " .. g(interestTotal))
print("closingTotal = " .. g(closingTotal))
print("largestInterest = " .. g(largestInterest))
print("periodEnd = " .. dateText(periodEnd))
