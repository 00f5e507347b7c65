-- Travel expense audit: a year of employees' claim lines "E0421;2025-03-14;TAXI;23.50;EUR" split at the
-- semicolons and checked field by field, amounts converted to cents in the home currency by a rate table,
-- limits per category with weekend rules for meals, duplicate claims found by key, totals per employee and
-- per category, and a short report of the largest categories.

local NLINES = 14000

-- Park-Miller minimal standard generator, reduced to 0..n-1
local seed = 20250314
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function daysInMonth(year, month)
  if month == 2 then
    return year % 4 == 0 and 29 or 28
  elseif month == 4 or month == 6 or month == 9 or month == 11 then
    return 30
  end
  return 31
end

-- days since 1 January 2000 (a Saturday), for the years 2000 to 2099
local function dayNumber(year, month, day)
  local days = (year - 2000) * 365 + (year - 1997) // 4
  for m = 1, month - 1 do days = days + daysInMonth(year, m) end
  return days + day - 1
end

-- 0 for Monday up to 6 for Sunday
local function weekday(dayNo)
  return (dayNo + 5) % 7
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- "YYYY-MM-DD" as a day number, or nil
local function parseDate(s)
  local y, m, d = s:match("^(%d%d%d%d)-(%d%d)-(%d%d)$")
  if not y then return nil end
  y, m, d = tonumber(y), tonumber(m), tonumber(d)
  if y < 2000 or y > 2099 or m < 1 or m > 12 or d < 1 or d > daysInMonth(y, m) then return nil end
  return dayNumber(y, m, d)
end

-- "123.45" (at most six digits before the point) in cents, or nil
local function parseCents(s)
  local units, hundredths = s:match("^(%d+)%.(%d%d)$")
  if not units or #units > 6 then return nil end
  return tonumber(units) * 100 + tonumber(hundredths)
end

local function trim(s)
  return s:match("^%s*(.-)%s*$")
end

-- the most a claim of the category may reimburse, in home cents
local function limitCents(code, weekend, currency)
  if code == "TAXI" then
    return 5000
  elseif code == "HOTEL" then
    return currency ~= "EUR" and 18000 or 14000
  elseif code == "MEAL" then
    return weekend and 2000 or 3500
  elseif code == "TRAIN" then
    return 25000
  elseif code == "FLIGHT" then
    return 90000
  elseif code == "PARK" then
    return 2500
  elseif code == "OTHER" then
    return 5000
  end
  return 0
end

local rates = {EUR = 10000, USD = 9210, GBP = 11690, CHF = 10480, SEK = 872, PLN = 2315}
local genCurrencies = {"EUR", "USD", "GBP", "CHF", "SEK", "PLN", "JPY"}
local genRates = {JPY = 61}
for code, rate in pairs(rates) do genRates[code] = rate end
local categories = {"TAXI", "HOTEL", "MEAL", "TRAIN", "FLIGHT", "PARK", "OTHER"}
local categoryIndex = {}
for i, code in ipairs(categories) do categoryIndex[code] = i end

-- the claim lines as they come from the travel system
local lines = {}
local tripEmployee, tripDate
for i = 1, NLINES do
  local r = random(100)
  if i > 41 and r < 3 then
    -- the same claim handed in again
    lines[i] = lines[i - 1 - random(40)]
    goto next
  end
  do
    -- most claims come in trips: the next claim of the same employee on the same day
    r = random(100)
    if i == 1 or r >= 55 then
      tripEmployee = string.format("E%04d", 100 + random(180) * 47)
      local year = random(200) == 0 and 2024 or 2025
      local doy, month = random(365), 1
      while doy >= daysInMonth(year, month) do
        doy = doy - daysInMonth(year, month)
        month = month + 1
      end
      tripDate = string.format("%d-%02d-%02d", year, month, doy + 1)
    end
    local employee, date = tripEmployee, tripDate
    local code, cents
    r = random(100)
    if r < 22 then
      code, cents = "TAXI", 800 + random(8000)
    elseif r < 36 then
      code, cents = "HOTEL", 6000 + random(16000)
    elseif r < 64 then
      code, cents = "MEAL", 500 + random(4000)
    elseif r < 76 then
      code, cents = "TRAIN", 1500 + random(26000)
    elseif r < 84 then
      code, cents = "FLIGHT", 9000 + random(90000)
    elseif r < 94 then
      code, cents = "PARK", 200 + random(3000)
    elseif r < 99 then
      code, cents = "OTHER", 100 + random(9000)
    else
      code, cents = "GIFT", 1000 + random(5000)
    end
    r = random(100)
    local k = r < 70 and 1 or r < 80 and 2 or r < 87 and 3 or r < 92 and 4 or r < 96 and 5 or r < 99 and 6 or 7
    local currency = genCurrencies[k]
    cents = cents * 10000 // genRates[currency]
    local amount = money(cents)
    local m = random(1000)
    if m < 6 then
      -- the currency left out
      lines[i] = table.concat({employee, date, code, amount}, ";")
      goto next
    end
    if m < 8 then
      date = date:sub(1, 8) .. "3" .. (m - 4)
    elseif m < 10 then
      date = date:sub(1, 4) .. "-13-" .. date:sub(9, 10)
    elseif m < 12 then
      amount = "O" .. amount:sub(2)
    elseif m < 14 then
      amount = amount .. "EUR"
    elseif m < 16 then
      employee = ""
    elseif m < 18 then
      amount = string.format("%d,%02d", cents // 100, cents % 100)
    elseif m < 20 then
      date = "2025-02-29"
    elseif m < 45 then
      code = code:lower()
    elseif m < 60 then
      code = " " .. code
    elseif m < 80 then
      currency = currency .. " "
    end
    lines[i] = table.concat({employee, date, code, amount, currency}, ";")
  end
  ::next::
end

-- the audit
local reasons = {"missing field", "bad employee", "bad date", "bad amount", "unknown currency", "unknown category",
  "outside period", "duplicate claim", "over limit", "weekend meal over limit", "daily meal allowance used"}
local reasonCount = {}
for i = 1, #reasons do reasonCount[i] = 0 end
local firstDay, lastDay = dayNumber(2025, 1, 1), dayNumber(2025, 12, 31)
local seen, mealsOfDay, employeeCents = {}, {}, {}
local categoryCents, categoryClaims = {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}
local claimLines, accepted, totalClaimed, totalReimbursed = 0, 0, 0, 0
local weekendMeals, overLimit, cappedClaims, mealDaysCapped, mealDaysUsedUp = 0, 0, 0, 0, 0

-- checks one claim line: the reason it is refused, or nil and what is paid
local function audit(line)
  local fields = {}
  for field in (line .. ";"):gmatch("([^;]*);") do fields[#fields + 1] = field end
  if #fields ~= 5 then return 1 end
  local employee, date, code, amount = fields[1], fields[2], trim(fields[3]):upper(), fields[4]
  local currency = trim(fields[5]):upper()
  if not employee:match("^E%d%d%d%d$") then return 2 end
  local day = parseDate(date)
  if not day then return 3 end
  local cents = parseCents(amount)
  if not cents then return 4 end
  if day < firstDay or day > lastDay then return 7 end
  local rate = rates[currency]
  if not rate then return 5 end
  local cat = categoryIndex[code]
  if not cat then return 6 end
  local home = (cents * rate + 5000) // 10000
  totalClaimed = totalClaimed + home
  local key = table.concat({employee, date, code, home}, ";")
  if seen[key] then return 8 end
  seen[key] = true
  local weekend = weekday(day) >= 5
  local meal = code == "MEAL"
  if meal and weekend then weekendMeals = weekendMeals + 1 end
  local limit = limitCents(code, weekend, currency)
  local paid = home
  if home > limit then
    overLimit = overLimit + 1
    if meal and weekend then
      return 10
    elseif home * 2 > limit * 3 then
      return 9
    end
    paid = limit
    cappedClaims = cappedClaims + 1
  end
  if meal then
    -- all meals of an employee on one day together at most 50.00
    local dayKey = employee .. date
    local used = mealsOfDay[dayKey] or 0
    if used >= 5000 then
      mealDaysUsedUp = mealDaysUsedUp + 1
      return 11
    elseif used + paid > 5000 then
      paid = 5000 - used
      mealDaysCapped = mealDaysCapped + 1
    end
    mealsOfDay[dayKey] = used + paid
  end
  return nil, employee, cat, paid
end

for _, line in ipairs(lines) do
  claimLines = claimLines + 1
  local reason, employee, cat, paid = audit(line)
  if reason then
    reasonCount[reason] = reasonCount[reason] + 1
  else
    accepted = accepted + 1
    totalReimbursed = totalReimbursed + paid
    employeeCents[employee] = (employeeCents[employee] or 0) + paid
    categoryCents[cat] = categoryCents[cat] + paid
    categoryClaims[cat] = categoryClaims[cat] + 1
  end
end

local bestEmployee, bestCents = nil, -1
for employee, cents in pairs(employeeCents) do
  if cents > bestCents or (cents == bestCents and employee < bestEmployee) then
    bestEmployee, bestCents = employee, cents
  end
end
local topEmployee = bestEmployee .. " " .. money(bestCents)

local bestReason = 1
for i = 2, #reasons do
  if reasonCount[i] > reasonCount[bestReason] then bestReason = i end
end
local topReason = string.format("%s (%d)", reasons[bestReason], reasonCount[bestReason])

local order = {1, 2, 3, 4, 5, 6, 7}
table.sort(order, function(a, b)
  if categoryCents[a] ~= categoryCents[b] then return categoryCents[a] > categoryCents[b] end
  return a < b
end)
local report = {}
for rank = 1, 5 do
  local c = order[rank]
  report[rank] = string.format("%d. %-7s%11s%6d", rank, categories[c], money(categoryCents[c]), categoryClaims[c])
end
local categoryReport = table.concat(report, " | ")

local malformed = reasonCount[1] + reasonCount[2] + reasonCount[3] + reasonCount[4]
print("claimLines = " .. claimLines)
print("malformed = " .. malformed)
print("missingFields = " .. reasonCount[1])
print("badEmployees = " .. reasonCount[2])
print("badDates = " .. reasonCount[3])
print("badAmounts = " .. reasonCount[4])
print("outsidePeriod = " .. reasonCount[7])
print("unknownCurrencies = " .. reasonCount[5])
print("unknownCategories = " .. reasonCount[6])
print("duplicates = " .. reasonCount[8])
print("weekendMeals = " .. weekendMeals)
print("overLimit = " .. overLimit)
print("cappedClaims = " .. cappedClaims)
print("rejectedOverLimit = " .. reasonCount[9] + reasonCount[10])
print("mealDaysCapped = " .. mealDaysCapped)
print("mealDaysUsedUp = " .. mealDaysUsedUp)
print("accepted = " .. accepted)
print("totalClaimed = " .. totalClaimed)
print("totalReimbursed = " .. totalReimbursed)
print("categoryCents = [" .. table.concat(categoryCents, ", ") .. "]")
print("categoryClaims = [" .. table.concat(categoryClaims, ", ") .. "]")
print('topEmployee = "' .. topEmployee .. '"')
print('topReason = "' .. topReason .. '"')
print('categoryReport = "' .. categoryReport .. '"')
print("seed = " .. seed)
