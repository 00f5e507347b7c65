-- Landed cost of inbound shipments: freight, insurance, duty and handling invoices in foreign currencies are
-- converted to euros at cross rates through the dollar (rounded to six decimals), then split over the receipt
-- lines by weight, volume, value, quantity or equally. Shares are rounded down to cents and the cents left
-- over go to the lines with the largest remainders, so every split adds up to its invoice exactly.

local seed = 4242
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function round(x, decimals)
  local f = 10 ^ decimals
  if x >= 0 then return math.floor(x * f + 0.5) / f end
  return -math.floor(-x * f + 0.5) / f
end

local function cents(euros)
  return math.floor(euros * 100.0 + 0.5)
end

-- euros for one unit of each currency (EUR, USD, GBP, JPY, CHF, CNY), from the day's dollar quotes
local function cross_rates(q)
  return {
    1.0,
    round(1.0 / q.eur_usd, 6),
    round(q.gbp_usd / q.eur_usd, 6),
    round(1.0 / (q.usd_jpy * q.eur_usd), 6),
    round(1.0 / (q.usd_chf * q.eur_usd), 6),
    round(1.0 / (q.usd_cny * q.eur_usd), 6),
  }
end

-- splits total cents over the lines in proportion to basis; the rest left by rounding down goes one cent
-- at a time to the largest remainders, the earlier line first on a tie
local function allocate(total, basis, n, alloc)
  local sum = 0
  for i = 1, n do sum = sum + basis[i] end
  local given, remainder, order = 0, {}, {}
  for i = 1, n do
    local exact = total * basis[i] / sum
    alloc[i] = math.floor(exact)
    remainder[i] = exact - alloc[i]
    given = given + alloc[i]
    order[i] = i
  end
  table.sort(order, function(a, b)
    if remainder[a] ~= remainder[b] then return remainder[a] > remainder[b] end
    return a < b
  end)
  for k = 1, total - given do
    alloc[order[k]] = alloc[order[k]] + 1
  end
  return total - given
end

local quotes = { eur_usd = 1.0842, gbp_usd = 1.2650, usd_jpy = 151.37, usd_chf = 0.8812, usd_cny = 7.2345 }
local function drift(q, key, spread)
  q[key] = q[key] * (1.0 + (random(2001) - 1000) / spread)
end

local shipments, receipt_lines, cents_handed_out, split_errors, max_uplift = 0, 0, 0, 0, 0
local charge_cents, by_basis = { 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 }
local max_uplift_line = ""
local rates
local basis, alloc = {}, {}
for i = 1, 40 do basis[i], alloc[i] = 0, 0 end

for day = 1, 250 do
  drift(quotes, "eur_usd", 200000.0)
  drift(quotes, "gbp_usd", 200000.0)
  drift(quotes, "usd_jpy", 150000.0)
  drift(quotes, "usd_chf", 200000.0)
  drift(quotes, "usd_cny", 400000.0)
  rates = cross_rates(quotes)

  for s = 0, 23 do
    local n = 3 + random(28)
    local lines = {}
    local total_weight, total_litres, total_value = 0, 0, 0
    for i = 1, n do
      local line = { weight = 1 + random(500), litres = 1 + random(2000), value = 1000 + random(500000), qty = 1 + random(200) }
      line.landed = line.value
      total_weight = total_weight + line.weight
      total_litres = total_litres + line.litres
      total_value = total_value + line.value
      lines[i] = line
    end
    shipments = shipments + 1
    receipt_lines = receipt_lines + n

    for kind = 1, 4 do
      -- the invoice in its currency, and the basis it is split by
      local currency, amount, method
      if kind == 1 then
        currency = 2 + 2 * random(3)
        amount = 120.0 + 0.35 * total_weight
        if currency == 4 then amount = amount * quotes.usd_jpy end
        if currency == 6 then amount = amount * quotes.usd_cny end
        method = total_litres // 6 > total_weight and 2 or 1
      elseif kind == 2 then
        currency = 2 + random(2)
        amount = total_value * 0.003 / 100.0 * quotes.eur_usd
        if currency == 3 then amount = amount / quotes.gbp_usd end
        method = 3
      elseif kind == 3 then
        currency = 1
        amount = total_value * 0.045 / 100.0
        method = 3
      else
        currency = 5
        amount = 25.0 * (1 + n // 8)
        method = 4 + random(2)
      end
      amount = round(amount, currency == 4 and 0 or 2)
      local total = cents(amount * rates[currency])
      charge_cents[kind] = charge_cents[kind] + total
      by_basis[method] = by_basis[method] + 1

      for i, line in ipairs(lines) do
        if method == 1 then basis[i] = line.weight
        elseif method == 2 then basis[i] = line.litres
        elseif method == 3 then basis[i] = line.value
        elseif method == 4 then basis[i] = line.qty
        else basis[i] = 1 end
      end
      cents_handed_out = cents_handed_out + allocate(total, basis, n, alloc)
      local sum = 0
      for i, line in ipairs(lines) do
        sum = sum + alloc[i]
        line.landed = line.landed + alloc[i]
      end
      if sum ~= total then split_errors = split_errors + 1 end
    end

    for i, line in ipairs(lines) do
      local bp = math.floor((line.landed - line.value) * 10000.0 / line.value)
      if bp > max_uplift then
        max_uplift = bp
        max_uplift_line = string.format("day %d shipment %d line %d: %d pcs, unit cost %d cents",
          day, s, i, line.qty, line.landed // line.qty)
      end
    end
  end
end

local function floats(t)
  local out = {}
  for i, x in ipairs(t) do out[i] = string.format("%.15g", x) end
  return "[" .. table.concat(out, ", ") .. "]"
end

print("shipments = " .. shipments)
print("receiptLines = " .. receipt_lines)
print("chargeCents = [" .. table.concat(charge_cents, ", ") .. "]")
print("chargesByBasis = [" .. table.concat(by_basis, ", ") .. "]")
print("centsHandedOut = " .. cents_handed_out)
print("splitErrors = " .. split_errors)
print("maxUpliftBp = " .. max_uplift)
print(string.format('maxUpliftLine = "%s"', max_uplift_line))
print("crossRates = " .. floats(rates))
print("basis = [" .. table.concat(basis, ", ") .. "]")
print("alloc = [" .. table.concat(alloc, ", ") .. "]")
print("seed = " .. seed)
