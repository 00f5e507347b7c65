-- Income tax on a month's gross pay, by brackets.
local function tax(gross)
  if gross <= 1000.0 then return 0.0 end
  if gross <= 3000.0 then return (gross - 1000.0) * 0.15 end
  if gross <= 6000.0 then return 300.0 + (gross - 3000.0) * 0.25 end
  return 1050.0 + (gross - 6000.0) * 0.4
end

local function round2(x)
  return math.floor(x * 100.0 + 0.5) / 100.0
end

local rate, hours, grade = {}, {}, {}
local seed = 3
for e = 0, 399 do
  seed = (seed * 75 + 74) % 65537
  grade[e] = seed % 5
  rate[e] = 12.5 + grade[e] * 4.75 + seed % 100 / 40.0
  hours[e] = 120.0 + seed % 80
end
local payslips, overtime = 0, 0
local grossTotal, taxTotal, netTotal, highestNet = 0.0, 0.0, 0.0, 0.0
for month = 0, 499 do
  for e = 0, 399 do
    local gross = rate[e] * hours[e]
    if hours[e] > 160.0 then
      gross = gross + (hours[e] - 160.0) * rate[e] * 0.5
      overtime = overtime + 1
    end
    if grade[e] >= 3 and month % 12 == 11 then gross = gross + 500.0 end
    local t = round2(tax(gross))
    local net = gross - t
    grossTotal = grossTotal + gross
    taxTotal = taxTotal + t
    netTotal = netTotal + net
    if net > highestNet then highestNet = net end
    payslips = payslips + 1
  end
  seed = (seed * 75 + 74) % 65537
  hours[seed % 400] = 120.0 + seed % 80
end
local function g(x) return string.format("%.15g", x) end
print("payslips = " .. payslips)
print("overtime = " .. overtime)
print("grossTotal = " .. g(grossTotal))
print("taxTotal = " .. g(taxTotal))
print("netTotal = " .. g(netTotal))
print("highestNet = " .. g(highestNet))
