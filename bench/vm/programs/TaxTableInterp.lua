-- Monthly wage tax withheld from payslips: the annual tariff is published as a
-- table of income points, looked up by binary search and interpolated, with
-- class allowances, solidarity surcharge and church tax on top.

-- The statutory formula the table is printed from.
local function formulaTax(x)
  if x <= 11604.0 then return 0.0 end
  if x <= 17005.0 then
    local y = (x - 11604.0) / 10000.0
    return (922.98 * y + 1400.0) * y
  end
  if x <= 66760.0 then
    local y = (x - 17005.0) / 10000.0
    return (181.19 * y + 2397.0) * y + 1025.38
  end
  if x <= 277825.0 then return 0.42 * x - 10602.13 end
  return 0.45 * x - 18936.88
end

-- the table: every 500 euros up to 70,000, then every 2,500 up to 280,000
local incomes, taxes = {}, {}
do
  local x = 11500.0
  while x <= 280000.0 do
    incomes[#incomes + 1] = x
    taxes[#taxes + 1] = math.floor(formulaTax(x)) + 0.0
    x = x + (x < 70000.0 and 500.0 or 2500.0)
  end
end

local probes, aboveTableSlips = 0, 0

-- Annual tax from the table: the band by binary search, then linear interpolation.
local function tableTax(x)
  local n = #incomes
  if x <= incomes[1] then return 0.0 end
  if x >= incomes[n] then
    aboveTableSlips = aboveTableSlips + 1
    return taxes[n] + (x - incomes[n]) * 0.45
  end
  local lo, hi = 1, n
  while hi - lo > 1 do
    local mid = (lo + hi) // 2
    probes = probes + 1
    if incomes[mid] <= x then lo = mid else hi = mid end
  end
  return taxes[lo] + (taxes[hi] - taxes[lo]) * (x - incomes[lo]) / (incomes[hi] - incomes[lo])
end

local function floorCents(x) return math.floor(x * 100.0) / 100.0 end
local function cents(x) return math.floor(x * 100.0 + 0.5) / 100.0 end

-- Park and Miller's generator
local seed = 4711
local function draw(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local classMix = {55, 63, 78, 90, 95, 100}
local function allowanceFor(class, children)
  if class == 2 and children > 0 then
    return 1266.0 + 4260.0 + (children - 1) * 240.0
  elseif class == 3 then
    return 2532.0
  elseif class == 6 then
    return 0.0
  end
  return 1266.0
end

local byClass = {}
for c = 1, 6 do byClass[c] = {count = 0, gross = 0.0, tax = 0.0, soli = 0.0, church = 0.0} end
local zeroTaxSlips, soliSlips, reliefZoneSlips, churchSlips = 0, 0, 0, 0
local totalTax, totalDeductions, highest, highestTax = 0.0, 0.0, 0.0, ""

local slips = 200000
for n = 1, slips do
  local p, class = draw(100), 1
  while p >= classMix[class] do class = class + 1 end
  local gross = (draw(900000) + 120000) / 100.0
  if draw(100) < 3 then gross = gross * 3.0 end -- managers
  local children = draw(4)
  local member = draw(100) < 48
  local churchRate = draw(16) < 2 and 0.08 or 0.09
  local childless = children == 0 or class == 6

  -- social contributions up to their ceilings, deducted before tax
  local pensionBase = math.min(gross, 7550.0)
  local healthBase = math.min(gross, 5175.0)
  local deduction = cents(pensionBase * 0.093) + cents(pensionBase * 0.013) + cents(healthBase * 0.0815)
  deduction = deduction + cents(healthBase * (childless and 0.023 or 0.017))

  local taxable = math.max((gross - deduction) * 12.0 - allowanceFor(class, children), 0.0)

  -- the year's tax: splitting for class 3, no basic allowance for 5 and 6
  local annualTax
  if class == 3 then
    annualTax = 2.0 * tableTax(taxable / 2.0)
  elseif class >= 5 then
    annualTax = tableTax(taxable + 11604.0)
  else
    annualTax = tableTax(taxable)
  end
  local monthTax = floorCents(annualTax / 12.0)
  if monthTax == 0.0 then zeroTaxSlips = zeroTaxSlips + 1 end

  -- surcharges are levied on the tax after child allowances
  local basisTax = annualTax
  if children > 0 and class <= 4 then
    if class == 3 then
      basisTax = 2.0 * tableTax((taxable - children * 6384.0) / 2.0)
    else
      basisTax = tableTax(taxable - children * 3192.0)
    end
  end
  local threshold = class == 3 and 36260.0 or 18130.0
  local soli = 0.0
  if basisTax > threshold then
    soli = basisTax * 0.055
    local relief = (basisTax - threshold) * 0.119
    if soli > relief then
      soli = relief
      reliefZoneSlips = reliefZoneSlips + 1
    end
    soli = floorCents(soli / 12.0)
    soliSlips = soliSlips + 1
  end
  local church = 0.0
  if member and basisTax > 0.0 then
    church = floorCents(basisTax * churchRate / 12.0)
    churchSlips = churchSlips + 1
  end

  local t = byClass[class]
  t.count = t.count + 1
  t.gross = t.gross + gross
  t.tax = t.tax + monthTax
  t.soli = t.soli + soli
  t.church = t.church + church
  totalTax = totalTax + monthTax + soli + church
  totalDeductions = totalDeductions + deduction
  if monthTax > highest then
    highest = monthTax
    highestTax = string.format("slip %d class %d gross %.2f tax %.2f", n, class, gross, monthTax)
  end
end

local function g(x) return string.format("%.15g", x) end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function column(field, f)
  local t = {}
  for c, row in ipairs(byClass) do t[c] = row[field] end
  return list(t, f)
end
print("tableIncome = " .. list(incomes, g))
print("tableTax = " .. list(taxes, g))
print("tablePoints = " .. #incomes)
print("seed = " .. seed)
print("slips = " .. slips)
print("probes = " .. probes)
print("countByClass = " .. column("count", tostring))
print("grossByClass = " .. column("gross", g))
print("taxByClass = " .. column("tax", g))
print("soliByClass = " .. column("soli", g))
print("churchByClass = " .. column("church", g))
print("zeroTaxSlips = " .. zeroTaxSlips)
print("aboveTableSlips = " .. aboveTableSlips)
print("soliSlips = " .. soliSlips)
print("reliefZoneSlips = " .. reliefZoneSlips)
print("churchSlips = " .. churchSlips)
print("totalTax = " .. g(totalTax))
print("totalDeductions = " .. g(totalDeductions))
print('highestTax = "' .. highestTax .. '"')
