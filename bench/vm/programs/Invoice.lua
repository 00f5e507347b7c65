-- Money to whole cents, halves away from zero.
local function round2(x)
  if x < 0 then return -round2(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

local rates = {[0] = 0.0, 0.07, 0.19, 0.25}
local prices, codes = {}, {}
for k = 0, 49 do
  prices[k] = (k * 7919 % 20000 + 50) / 100
  codes[k] = k * 5 % 4
end
local vatByRate = {[0] = 0.0, 0.0, 0.0, 0.0}
local invoices, creditNotes = 0, 0
local net, vat, discounts, gross, largest = 0.0, 0.0, 0.0, 0.0, 0.0
local seed = 1
for inv = 0, 59999 do
  local invNet, invVat = 0.0, 0.0
  for line = 1, inv % 7 + 1 do
    seed = (seed * 75 + 74) % 65537
    local k = seed % 50
    local q = seed % 12 + 1
    if inv % 10 == 9 then q = -q end
    local amount = round2(q * prices[k])
    if q >= 10 then
      local off = round2(amount * 0.05)
      amount = amount - off
      discounts = discounts + off
    end
    local code = codes[k]
    local tax = round2(amount * rates[code])
    vatByRate[code] = vatByRate[code] + tax
    invNet = invNet + amount
    invVat = invVat + tax
  end
  local total = round2(invNet + invVat)
  if total > largest then largest = total end
  if total < 0 then creditNotes = creditNotes + 1 end
  net = net + invNet
  vat = vat + invVat
  gross = gross + total
  invoices = invoices + 1
end
local function g(x) return string.format("%.15g", x) end
print("invoices = " .. invoices)
print("creditNotes = " .. creditNotes)
print("net = " .. g(net))
print("vat = " .. g(vat))
print("discounts = " .. g(discounts))
print("gross = " .. g(gross))
print("largest = " .. g(largest))
print("vatByRate = [" .. table.concat({g(vatByRate[0]), g(vatByRate[1]), g(vatByRate[2]), g(vatByRate[3])}, ", ") .. "]")
