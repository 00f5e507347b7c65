-- Monthly budget-versus-actual report for the controller: budgets and actuals by cost centre, account and month with seasonal factors, year-to-date variance and percent, a traffic light by account kind, a run-rate forecast to year end, totals by centre, account and company, the report as text with right-aligned amounts, the status counts, the largest overrun and a checksum of the report.

local printable = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"

local accounts = {
  {name = "4000 Product sales", revenue = true},
  {name = "4100 Service revenue", revenue = true},
  {name = "4200 Licence fees", revenue = true},
  {name = "4300 Rental income", revenue = true},
  {name = "4900 Other income", revenue = true},
  {name = "5000 Materials", revenue = false},
  {name = "5100 Purchased services", revenue = false},
  {name = "6000 Salaries", revenue = false},
  {name = "6100 Social charges", revenue = false},
  {name = "6200 Temporary staff", revenue = false},
  {name = "6300 Training", revenue = false},
  {name = "6400 Travel", revenue = false},
  {name = "6500 Rent", revenue = false},
  {name = "6600 Energy", revenue = false},
  {name = "6700 Maintenance", revenue = false},
  {name = "6800 Insurance", revenue = false},
  {name = "6900 IT licences", revenue = false},
  {name = "7000 Telecom", revenue = false},
  {name = "7100 Office supplies", revenue = false},
  {name = "7200 Marketing", revenue = false},
  {name = "7300 Legal and audit", revenue = false},
  {name = "7400 Consulting", revenue = false},
  {name = "7500 Vehicles", revenue = false},
  {name = "7600 Depreciation", revenue = false},
  {name = "7900 Sundry costs", revenue = false},
}
local sites = {"North", "South", "East", "West", "Central", "Harbour", "Airport", "Valley"}
local functions = {"Production", "Sales", "Logistics", "Administration", "Research"}
local monthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
  "October", "November", "December"}
-- seasonal factors; each row adds up to 12
local costSeason = {0.95, 0.92, 1.0, 1.0, 1.02, 1.05, 0.9, 0.85, 1.05, 1.08, 1.05, 1.13}
local revenueSeason = {0.8, 0.85, 1.0, 1.0, 1.05, 1.1, 0.95, 0.9, 1.05, 1.1, 1.1, 1.1}

local seed = 2025

-- the next number of the sequence, from 0 to n - 1
local function draw(n)
  seed = (seed * 75 + 74) % 65537
  return seed % n
end

-- an amount rounded to whole cents
local function cents(x)
  return math.floor(x * 100 + 0.5) / 100
end

-- the amount of the whole year if the months to come run at the rate of the months so far
local function runRate(ytd, monthsDone)
  return cents(ytd * 12 / monthsDone)
end

-- x rounded half away from zero to one decimal
local function round1(x)
  if x < 0 then return -round1(-x) end
  return math.floor(x * 10 + 0.5) / 10
end

-- a percentage with one decimal and its sign
local function percentText(pct)
  return string.format("%+.1f%%", round1(pct))
end

-- the traffic light of a line: revenue short of budget or costs over budget turn amber, then red
local function status(revenue, budget, actual, pct)
  if budget == 0 then
    if actual == 0 or revenue then return "GREEN"
    elseif actual < 100 then return "AMBER"
    else return "RED" end
  elseif revenue then
    if pct <= -10 then return "RED"
    elseif pct <= -5 then return "AMBER"
    else return "GREEN" end
  elseif pct >= 10 then return "RED"
  elseif pct >= 5 or pct <= -30 then return "AMBER"
  else return "GREEN" end
end

local function amountLine(label, budget, actual, pctText, light, forecast)
  return string.format("%-30s%13.2f%13.2f%13.2f%9s  %-6s%13.2f", label, budget, actual, actual - budget, pctText,
    light, forecast)
end

-- the plan and the bookings of the year
local centres = {}
for c = 1, 40 do
  local centre = {
    name = string.format("CC%d %s %s", 1000 + (c - 1) * 10, functions[(c - 1) // 8 + 1], sites[(c - 1) % 8 + 1]),
    lines = {},
  }
  for a, account in ipairs(accounts) do
    local roll = draw(14)
    local annual, season
    if account.revenue then
      season = revenueSeason
      -- administration and research centres plan no revenue
      annual = (c - 1) // 8 >= 3 and 0.0 or 50000.0 + draw(9000) * 100
    else
      season = costSeason
      annual = roll == 0 and 0.0 or 12000.0 + draw(6000) * 100
    end
    local drift = (draw(31) - 15) / 100
    local line = {account = account, budget = {}, actual = {}, ytdBudget = 0.0, ytdActual = 0.0}
    for m = 1, 12 do
      local budget = cents(annual * season[m] / 12)
      local noise = (draw(21) - 10) / 100
      local actual
      if annual == 0 then
        actual = draw(6) == 0 and draw(40000) / 100 or 0.0
      else
        actual = budget * (1 + drift + noise)
        -- a one-off booking now and then
        if draw(80) == 0 then actual = actual + budget * 1.5 end
        actual = cents(actual)
      end
      line.budget[m], line.actual[m] = budget, actual
    end
    centre.lines[a] = line
  end
  centres[c] = centre
end

local reports, reportLines, reportChars, checksum = 0, 0, 0, 0
local counts = {RED = 0, AMBER = 0, GREEN = 0}
local redByMonth, forecastByMonth = {}, {}
local unbudgetedLines = 0
local centreVariance, accountVariance = {}, {}
for c = 1, #centres do centreVariance[c] = 0.0 end
for a = 1, #accounts do accountVariance[a] = 0.0 end
local totalBudget, totalActual, totalVariance = 0.0, 0.0, 0.0
local overrunAmount, largestOverrun, companyLine = 0.0, "", ""

local header = string.format("%-30s%13s%13s%13s%9s  %-6s%13s", "Account", "Budget YTD", "Actual YTD", "Variance", "Var %",
  "Status", "Forecast")
local rule = string.rep("=", #header)

-- the report of each month end
for m = 1, 12 do
  reports = reports + 1
  redByMonth[m] = 0
  local report = {}
  local function emit(line)
    for i = 1, #line do checksum = (checksum * 31 + line:byte(i)) % 1000003 end
    reportLines = reportLines + 1
    report[#report + 1] = line
  end
  emit("BUDGET VERSUS ACTUAL, YEAR TO DATE " .. monthNames[m]:upper() .. " 2025")
  emit(header)
  emit(rule)
  local companyB, companyA, companyF = 0.0, 0.0, 0.0
  for c, centre in ipairs(centres) do
    emit(centre.name)
    local centreB, centreA, centreF = 0.0, 0.0, 0.0
    for a, line in ipairs(centre.lines) do
      line.ytdBudget = line.ytdBudget + line.budget[m]
      line.ytdActual = line.ytdActual + line.actual[m]
      local b, x = line.ytdBudget, line.ytdActual
      local variance = x - b
      local forecast = runRate(x, m)
      local pct, pctText = 0.0, "n/a"
      if b ~= 0 then
        pct = variance / b * 100
        pctText = percentText(pct)
      end
      local light = status(line.account.revenue, b, x, pct)
      counts[light] = counts[light] + 1
      if light == "RED" then redByMonth[m] = redByMonth[m] + 1 end
      emit(amountLine("  " .. line.account.name, b, x, pctText, light, forecast))
      centreB, centreA, centreF = centreB + b, centreA + x, centreF + forecast
      if m == 12 then
        if b == 0 then unbudgetedLines = unbudgetedLines + 1 end
        centreVariance[c] = centreVariance[c] + variance
        accountVariance[a] = accountVariance[a] + variance
        -- revenue below plan or costs above it
        local overrun = line.account.revenue and -variance or variance
        if overrun > overrunAmount then
          overrunAmount = overrun
          largestOverrun = string.format("%s / %s: %.2f", centre.name, line.account.name, overrun)
        end
      end
    end
    local pctText = centreB ~= 0 and percentText((centreA - centreB) / centreB * 100) or "n/a"
    emit(amountLine("  Total " .. centre.name:sub(1, 6), centreB, centreA, pctText, "", centreF))
    emit("")
    companyB, companyA, companyF = companyB + centreB, companyA + centreA, companyF + centreF
  end
  companyLine = amountLine("Company total", companyB, companyA, percentText((companyA - companyB) / companyB * 100), "",
    companyF)
  emit(rule)
  emit(companyLine)
  local text = table.concat(report, "\n") .. "\n"
  reportChars = reportChars + #text
  forecastByMonth[m] = companyF
  if m == 12 then
    totalBudget, totalActual, totalVariance = companyB, companyA, companyA - companyB
  end
end

local function g(x) return string.format("%.15g", x) end
local function floats(list)
  local out = {}
  for i, v in ipairs(list) do out[i] = g(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local revenueFlags = {}
for a, account in ipairs(accounts) do revenueFlags[a] = tostring(account.revenue) end
print("seed = " .. seed)
print('printable = "' .. printable .. '"')
print("isRevenue = [" .. table.concat(revenueFlags, ", ") .. "]")
print("reports = " .. reports)
print("reportLines = " .. reportLines)
print("reportChars = " .. reportChars)
print("checksum = " .. checksum)
print("redCount = " .. counts.RED)
print("amberCount = " .. counts.AMBER)
print("greenCount = " .. counts.GREEN)
print("redByMonth = [" .. table.concat(redByMonth, ", ") .. "]")
print("unbudgetedLines = " .. unbudgetedLines)
print("forecastByMonth = " .. floats(forecastByMonth))
print("centreVariance = " .. floats(centreVariance))
print("accountVariance = " .. floats(accountVariance))
print("totalBudget = " .. g(totalBudget))
print("totalActual = " .. g(totalActual))
print("totalVariance = " .. g(totalVariance))
print("overrunAmount = " .. g(overrunAmount))
print('largestOverrun = "' .. largestOverrun .. '"')
print('companyLine = "' .. companyLine .. '"')
