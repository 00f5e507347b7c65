-- Monthly payroll of three years for 1,800 employees of six contract kinds (full time, part time,
-- hourly, apprentice, manager, works student) on a grade table. Gross pay comes from the employee's
-- contract, grade, rate, the year's pay rise and the month's time sheet (hours, overtime, night
-- hours, sick days); holiday pay in June and the Christmas bonus in November; hourly pay is topped up
-- to the minimum wage. Benefits and deductions are read from each employee's list of codes (company
-- car, job ticket, gym, union, savings plan, deferred pension). Social contributions up to their
-- ceilings, income tax by the yearly bands of the tax class, solidarity surcharge with its relief
-- zone and church tax by state, all rounded to cents; totals by month and by kind, the best-paid
-- payslip as text.

local EMPLOYEES = 1800
local KINDS = { "FT", "PT", "HR", "AP", "MG", "WS" }
local STATES = { "BY", "BW", "NW", "HE", "NI", "SN", "BE", "HH" }
local GRADE_SALARY = {
  A1 = 2150.0, A2 = 2310.0, A3 = 2480.0, B1 = 2690.0, B2 = 2875.0, B3 = 3060.0, C1 = 3340.0, C2 = 3590.0,
  C3 = 3815.0, D1 = 4190.0, D2 = 4560.0, D3 = 4930.0, E1 = 5480.0, E2 = 6120.0, E3 = 6900.0,
}
local MINIMUM_WAGE = 12.41

-- a small congruential generator that cannot leave 32 bits: 0 <= draw(n) < n for n up to 8000
local seed = 2024
local function draw(n)
  seed = (seed * 421 + 54773) % 259200
  return seed * n // 259200
end

local function cents(x)
  if x < 0 then return -cents(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

local function centsDown(x)
  return math.floor(x * 100) / 100
end

local function money(x)
  local c = math.floor(x * 100 + 0.5)
  return string.format("%d.%02d", c // 100, c % 100)
end

local stats = { employees = 0, payslips = 0, overtimeSlips = 0, sickSlips = 0, toppedUp = 0, ceilingHits = 0,
  deferredSlips = 0 }
local byContract = { 0, 0, 0, 0, 0, 0 }
local taxBand = { 0, 0, 0, 0, 0 }

local function grossPay(emp, month, sheet, raise)
  local base = cents(GRADE_SALARY[emp.grade] * raise)
  local kind, rate = emp.contract, cents(emp.rate * raise)
  local pay
  if kind == "FT" then
    pay = base
  elseif kind == "PT" then
    pay = base * sheet.hours / 173.0
  elseif kind == "HR" then
    -- sick days are paid at the usual eight hours
    local paidHours = sheet.hours + sheet.sick * 8
    pay = rate * paidHours + rate * 1.25 * sheet.overtime + rate * 0.25 * sheet.night
    if pay < MINIMUM_WAGE * paidHours then
      pay = MINIMUM_WAGE * paidHours
      stats.toppedUp = stats.toppedUp + 1
    end
  elseif kind == "AP" then
    pay = rate
  elseif kind == "MG" then
    pay = base * 1.35
  else
    pay = rate * sheet.hours
  end
  if emp.shift and kind ~= "HR" then pay = pay * 1.08 end
  if month == 6 and (kind == "FT" or kind == "PT" or kind == "MG") then pay = pay + base * 0.5 end
  if month == 11 then
    if kind == "FT" or kind == "MG" then
      pay = pay + base
    elseif kind == "PT" or kind == "AP" then
      pay = pay + base * 0.5
    end
  end
  return cents(pay)
end

-- what each code does to a payslip: net deductions, the taxable car benefit, deferred pension
local CODES = {
  CAR = function(slip) slip.benefit = slip.benefit + 389.0 end,
  JOB = function(slip) slip.deductions = slip.deductions + 49.0 end,
  GYM = function(slip) slip.deductions = slip.deductions + 29.9 end,
  UNION = function(slip) slip.deductions = slip.deductions + cents(slip.gross * 0.01) end,
  VWL = function(slip) slip.deductions = slip.deductions + 40.0 end,
  PEN = function(slip) slip.deferred = math.min(cents(slip.gross * 0.04), 302.0) end,
}

local function contribution(wage, rate, ceiling)
  if wage > ceiling then
    stats.ceilingHits = stats.ceilingHits + 1
    wage = ceiling
  end
  return cents(wage * rate)
end

-- income tax of a year's taxable income, in whole euros, by the bands of the tariff
local function yearTax(income)
  local band, tax
  if income <= 11604.0 then
    band, tax = 1, 0.0
  elseif income <= 17005.0 then
    local y = (income - 11604.0) / 10000.0
    band, tax = 2, (922.98 * y + 1400.0) * y
  elseif income <= 66760.0 then
    local y = (income - 17005.0) / 10000.0
    band, tax = 3, (181.19 * y + 2397.0) * y + 1025.38
  elseif income <= 277825.0 then
    band, tax = 4, 0.42 * income - 10602.13
  else
    band, tax = 5, 0.45 * income - 18936.88
  end
  taxBand[band] = taxBand[band] + 1
  return math.floor(tax) + 0.0
end

local function classTax(income, taxClass)
  if taxClass == 2 then
    return yearTax(income - 4260.0)
  elseif taxClass == 3 then
    return 2.0 * yearTax(income / 2.0)
  elseif taxClass == 5 or taxClass == 6 then
    return yearTax(income + 11604.0)
  end
  return yearTax(income)
end

local employees = {}
for e = 1, EMPLOYEES do
  local k = draw(100)
  if k < 45 then k = 1 elseif k < 62 then k = 2 elseif k < 82 then k = 3
  elseif k < 88 then k = 4 elseif k < 95 then k = 5 else k = 6 end
  byContract[k] = byContract[k] + 1
  local letter = draw(5) + 1
  local grade = ("ABCDE"):sub(letter, letter) .. (1 + draw(3))
  local emp = { number = e - 1, contract = KINDS[k], grade = grade }
  emp.taxClass = 1 + draw(6)
  emp.children = draw(4)
  if draw(3) == 0 then emp.children = 0 end
  emp.church = draw(2) == 0
  emp.state = STATES[1 + draw(8)]
  emp.hoursWeek = 20 + draw(5) * 4
  emp.shift = draw(5) == 0
  if emp.contract == "HR" then
    emp.rate = 12.0 + draw(1400) / 100
  elseif emp.contract == "AP" then
    emp.rate = 950.0 + draw(4) * 85.0
  elseif emp.contract == "WS" then
    emp.rate = 13.5 + draw(300) / 100
  else
    emp.rate = 0.0
  end
  emp.codes = {}
  for _, code in ipairs({ { "CAR", 6 }, { "JOB", 3 }, { "GYM", 5 }, { "UNION", 4 }, { "VWL", 2 }, { "PEN", 4 } }) do
    if draw(code[2]) == 0 then emp.codes[#emp.codes + 1] = code[1] end
  end
  employees[e] = emp
  stats.employees = stats.employees + 1
end

local monthGross = {}
local totals = { tax = 0.0, soli = 0.0, church = 0.0, social = 0.0, employer = 0.0, net = 0.0 }
local topNet, topPayslip = 0.0, ""
local checksum = 0

for period = 1, 36 do
  local month, raise = (period - 1) % 12 + 1, 1.0 + 0.03 * ((period - 1) // 12)
  monthGross[period] = 0
  for _, emp in ipairs(employees) do
    -- the month's time sheet
    local sheet = { hours = emp.hoursWeek * 13 // 3, overtime = 0, night = 0, sick = 0 }
    if emp.contract == "HR" then
      sheet.hours = 120 + draw(50)
      if draw(3) == 0 then sheet.overtime = 1 + draw(30) end
      if emp.shift then sheet.night = draw(60) end
    elseif emp.contract == "WS" then
      sheet.hours = 40 + draw(40)
    end
    if draw(12) == 0 then
      sheet.sick = 1 + draw(10)
      stats.sickSlips = stats.sickSlips + 1
      if emp.contract == "HR" then sheet.hours = sheet.hours - sheet.sick * 8 end
    end
    if sheet.overtime > 0 then stats.overtimeSlips = stats.overtimeSlips + 1 end

    local gross = grossPay(emp, month, sheet, raise)
    local slip = { gross = gross, benefit = 0.0, deductions = 0.0, deferred = 0.0 }
    for _, code in ipairs(emp.codes) do CODES[code](slip) end
    if slip.deferred > 0 then stats.deferredSlips = stats.deferredSlips + 1 end

    -- social contributions on the wage after deferred pay: pension, unemployment, health, care
    local wage = gross - slip.deferred
    local social, employer
    if emp.contract == "WS" then
      -- works students pay pension contributions only
      social = contribution(wage, 0.093, 7550.0)
      employer = contribution(wage, 0.093, 7550.0) + cents(wage * 0.016)
    else
      local care = emp.children == 0 and 0.023 or 0.017
      social = contribution(wage, 0.093, 7550.0) + contribution(wage, 0.013, 7550.0)
        + contribution(wage, 0.0815, 5175.0) + contribution(wage, care, 5175.0)
      employer = contribution(wage, 0.093, 7550.0) + contribution(wage, 0.013, 7550.0)
        + contribution(wage, 0.0815, 5175.0) + contribution(wage, 0.017, 5175.0) + cents(wage * 0.016)
    end

    -- income tax from the year's income at this month's pay
    local income = (wage + slip.benefit - social) * 12.0 - 1230.0 - 36.0
    local tax = classTax(income, emp.taxClass)
    local soli = 0.0
    if tax > 18130.0 then soli = math.min(tax * 0.055, (tax - 18130.0) * 0.119) end
    local churchTax = 0.0
    if emp.church then
      local kidTax = tax
      if emp.children > 0 then kidTax = classTax(income - emp.children * 9312.0, emp.taxClass) end
      churchTax = kidTax * ((emp.state == "BY" or emp.state == "BW") and 0.08 or 0.09)
    end
    tax, soli, churchTax = centsDown(tax / 12.0), centsDown(soli / 12.0), centsDown(churchTax / 12.0)

    local net = cents(gross - slip.deferred - social - tax - soli - churchTax - slip.deductions)
    stats.payslips = stats.payslips + 1
    monthGross[period] = monthGross[period] + math.floor(gross * 100 + 0.5)
    totals.tax = totals.tax + tax
    totals.soli = totals.soli + soli
    totals.church = totals.church + churchTax
    totals.social = totals.social + social
    totals.employer = totals.employer + employer
    totals.net = totals.net + net
    if net > topNet then
      topNet = net
      topPayslip = string.format("E%d %s %s class %d period %d gross %s net %s", 10000 + emp.number, emp.contract,
        emp.grade, emp.taxClass, period, money(gross), money(net))
    end
    checksum = (checksum * 31 + math.floor(net * 100 + 0.5) % 10007) % 1000003
  end
end

for _, name in ipairs({ "employees", "payslips", "overtimeSlips", "sickSlips", "toppedUp", "ceilingHits",
  "deferredSlips" }) do
  print(name .. " = " .. stats[name])
end
print("byContract = [" .. table.concat(byContract, ", ") .. "]")
print("taxBand = [" .. table.concat(taxBand, ", ") .. "]")
print("monthGross = [" .. table.concat(monthGross, ", ") .. "]")
-- the totals in whole euros
for _, name in ipairs({ "tax", "soli", "church", "social", "employer", "net" }) do
  print(string.format("total%s%s = %d", name:sub(1, 1):upper(), name:sub(2), math.floor(totals[name] + 0.5)))
end
print('topPayslip = "' .. topPayslip .. '"')
print(string.format("topNet = %.15g", topNet))
print("checksum = " .. checksum)
print("seed = " .. seed)
