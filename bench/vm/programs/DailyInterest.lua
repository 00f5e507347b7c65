-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(d)
  return os.date("!%Y-%m-%d %H:%M:%S", (d - 25569) * 86400)
end

local function dateParts(d)
  return os.date("!*t", (d - 25569) * 86400)
end

local function daysInYear(year)
  if year % 4 == 0 and (year % 100 ~= 0 or year % 400 == 0) then return 366 end
  return 365
end

-- true on the last day of a month
local function monthEnd(d)
  return dateParts(d + 1).day == 1
end

local function round2(x)
  if x >= 0 then return math.floor(x * 100 + 0.5) / 100 end
  return -math.floor(-x * 100 + 0.5) / 100
end

local start = dayNumber(2022, 1, 1)
local periodEnd = dayNumber(2025, 12, 31)
local accounts = 80
local balance, rate, opened = {}, {}, {}
local seed = 5
for a = 1, accounts do
  seed = (seed * 75 + 74) % 65537
  balance[a] = seed % 3000 * 5.0 + 100.0
  rate[a] = 0.005 + seed % 9 * 0.0045
  opened[a] = start + seed % 400
end
local capitalisations, feeDays = 0, 0
local interestTotal, closingTotal, largestInterest = 0.0, 0.0, 0.0
for a = 1, accounts do
  local accrued = 0.0
  local year, days = 0, 0
  for day = opened[a], periodEnd do
    local t = dateParts(day)
    if t.year ~= year then
      year = t.year
      days = daysInYear(year)
    end
    -- a small balance earns nothing and pays a fee on the 1st
    if balance[a] < 1000.0 then
      if t.day == 1 then
        balance[a] = balance[a] - 2.5
        feeDays = feeDays + 1
      end
    else
      accrued = accrued + balance[a] * rate[a] / days
    end
    -- withdrawals on the 15th, deposits on the 28th
    if t.day == 15 and balance[a] > 5000.0 then balance[a] = balance[a] - balance[a] * 0.02 end
    if t.day == 28 then balance[a] = balance[a] + 150.0 end
    if monthEnd(day) then
      local interest = round2(accrued)
      balance[a] = balance[a] + interest
      interestTotal = interestTotal + interest
      if interest > largestInterest then largestInterest = interest end
      accrued = 0.0
      capitalisations = capitalisations + 1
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
