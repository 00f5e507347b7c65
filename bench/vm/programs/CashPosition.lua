-- A treasury's daily cash position: a dozen bank accounts in several
-- currencies over a year, under scenarios of growing payments.

local accounts = {
  {ccy = "EUR", facility = 1500000.0},
  {ccy = "EUR", facility = 0.0},
  {ccy = "USD", facility = 750000.0},
  {ccy = "USD", facility = 0.0},
  {ccy = "GBP", facility = 400000.0},
  {ccy = "GBP", facility = 0.0},
  {ccy = "CHF", facility = 500000.0},
  {ccy = "SEK", facility = 5000000.0},
  {ccy = "SEK", facility = 0.0},
  {ccy = "JPY", facility = 80000000.0},
  {ccy = "EUR", facility = 250000.0},
  {ccy = "CHF", facility = 0.0},
}
for _, acc in ipairs(accounts) do acc.hasFacility = acc.facility > 0.0 end

-- units of each currency for one euro at the start of a year
local currencies = {"USD", "GBP", "CHF", "SEK", "JPY"}
local startRate = {USD = 1.0825, GBP = 0.8614, CHF = 0.9542, SEK = 11.215, JPY = 160.48}

-- Park and Miller's generator
local seed = 250101
local function draw(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local rates = {}
local today = {EUR = 1.0}
local rateLookups = 0
local function setDay(d)
  for _, code in ipairs(currencies) do today[code] = rates[code][d] end
end
local function rateOf(code)
  rateLookups = rateLookups + 1
  return today[code]
end

-- Days in the interest year: sterling and yen count 365, the others 360.
local function dayBasis(code)
  return (code == "GBP" or code == "JPY") and 365.0 or 360.0
end

-- Money to whole cents (amounts here are never negative).
local function cents(x)
  return math.floor(x * 100.0 + 0.5) / 100.0
end

local scenarios = 32
local transactions, overdrawnDays, breachDays, longestOverdrawn, negativeGroupDays = 0, 0, 0, 0, 0
local receiptsHome, paymentsHome, interestHome = 0.0, 0.0, 0.0
local worstScenario, worstDay, worstPosition = 0, 0, nil
local worstByScenario, closingGroup = {}, {}

for s = 0, scenarios - 1 do
  -- a year of exchange rates
  for _, code in ipairs(currencies) do
    local rate, days = startRate[code], {}
    for d = 0, 364 do
      days[d] = rate
      rate = rate * (1.0 + (draw(201) - 100) / 40000.0)
    end
    rates[code] = days
  end
  setDay(0)
  -- the year's receipts and payments; payments grow with the scenario
  local stress = 1.0 + s * 0.01
  for a, acc in ipairs(accounts) do
    local scale = rateOf(acc.ccy)
    acc.balance = (draw(4000) + 500) * 1000.0 * scale
    acc.streak = 0
    local receipts, payments = {}, {}
    for d = 0, 364 do
      local r, p = 0.0, 0.0
      -- 1 January 2025 is a Wednesday: no bookings on Saturdays and Sundays
      local weekday = (d + 2) % 7
      if weekday < 5 then
        for _ = 1, draw(21) do
          local amount = (draw(48000) + 200) * scale
          if draw(100) < 52 then r = r + amount else p = p + amount * stress end
          transactions = transactions + 1
        end
        -- the supplier run on Thursdays from every third account
        if weekday == 3 and (a - 1) % 3 == 0 then
          p = p + (draw(90000) + 10000) * scale * stress
          transactions = transactions + 1
        end
      end
      receipts[d], payments[d] = r, p
    end
    acc.receipts, acc.payments = receipts, payments
  end
  -- day by day: balances, overdrafts, interest and the group position
  local pos, worst
  for d = 0, 364 do
    setDay(d)
    pos = 0.0
    for _, acc in ipairs(accounts) do
      local fx = rateOf(acc.ccy)
      local r, p = acc.receipts[d], acc.payments[d]
      local balance = acc.balance + r - p
      receiptsHome = receiptsHome + r / fx
      paymentsHome = paymentsHome + p / fx
      local interest = 0.0
      if (balance < 0.0 and not acc.hasFacility) or balance < -acc.facility then
        breachDays = breachDays + 1
        interest = cents(-balance * 0.145 / dayBasis(acc.ccy))
      elseif balance < 0.0 then
        overdrawnDays = overdrawnDays + 1
        interest = cents(-balance * 0.055 / dayBasis(acc.ccy))
      end
      if interest > 0.0 then
        balance = balance - interest
        interestHome = interestHome + interest / fx
        acc.streak = acc.streak + 1
        longestOverdrawn = math.max(longestOverdrawn, acc.streak)
      else
        acc.streak = 0
      end
      acc.balance = balance
      pos = pos + balance / fx
    end
    if pos < 0.0 then negativeGroupDays = negativeGroupDays + 1 end
    if not worst or pos < worst then worst = pos end
    if not worstPosition or pos < worstPosition then
      worstPosition, worstScenario, worstDay = pos, s, d
    end
  end
  worstByScenario[s + 1] = worst
  closingGroup[s + 1] = pos
end

local function g(x) return string.format("%.15g", x) end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function column(field, f)
  local t = {}
  for i, acc in ipairs(accounts) do t[i] = acc[field] end
  return list(t, f)
end
local rateToday = {}
for i, code in ipairs(currencies) do rateToday[i] = today[code] end
print("accountCcy = " .. column("ccy", function(s) return '"' .. s .. '"' end))
print("facility = " .. column("facility", g))
print("hasFacility = " .. column("hasFacility", tostring))
print("rateToday = " .. list(rateToday, g))
print("seed = " .. seed)
print("scenarios = " .. scenarios)
print("transactions = " .. transactions)
print("rateLookups = " .. rateLookups)
print("overdrawnDays = " .. overdrawnDays)
print("breachDays = " .. breachDays)
print("longestOverdrawn = " .. longestOverdrawn)
print("negativeGroupDays = " .. negativeGroupDays)
print("receiptsHome = " .. g(receiptsHome))
print("paymentsHome = " .. g(paymentsHome))
print("interestHome = " .. g(interestHome))
print("worstScenario = " .. worstScenario)
print("worstDay = " .. worstDay)
print("worstPosition = " .. g(worstPosition))
print("closingBalance = " .. column("balance", g))
print("worstByScenario = " .. list(worstByScenario, g))
print("closingGroup = " .. list(closingGroup, g))
