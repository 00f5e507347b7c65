-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

-- The week of the forecast made on day `from` that a payment on day `when`
-- falls into: 1 for this week and for anything already late, nil past the
-- thirteen weeks.
local function weekOf(when, from)
  if when < from then return 1 end
  local w = (when - from) // 7 + 1
  if w > 13 then return nil end
  return w
end

-- payroll, rent, tax, the loan and the cleaning: first day, days between, amount
local start = dayNumber(2025, 1, 6)
local recurring = {
  {first = start - 3, every = 14, cents = 9800000},
  {first = start - 5, every = 30, cents = 850000},
  {first = start + 20, every = 91, cents = 4500000},
  {first = start + 9, every = 30, cents = 320000},
  {first = start, every = 7, cents = 45000},
}
local startCash = 60000.0
local seed = 19
local function nextSeed()
  seed = (seed * 75 + 74) % 65537
  return seed
end

local customers = {}
for c = 1, 120 do customers[c] = {habit = nextSeed() % 25, total = 0, count = 0, expected = 0} end
-- the customers' payment history: how late each one pays
for _ = 1, 12000 do
  local s = nextSeed()
  local cust = customers[s % 120 + 1]
  local delay = math.max(cust.habit + s // 7 % 11 - 5, 0)
  cust.total = cust.total + delay
  cust.count = cust.count + 1
end
for _, cust in ipairs(customers) do
  if cust.count > 0 then cust.expected = (cust.total + cust.count // 2) // cust.count end
end

local receivables = {}
for i = 0, 5999 do
  local s = nextSeed()
  local cust = customers[s % 120 + 1]
  local issued = start - 60 + i * 460 // 6000
  local due = issued + (s % 3 == 0 and 14 or 30)
  local delay = math.max(cust.habit + s // 7 % 11 - 5, 0)
  receivables[#receivables + 1] = {customer = cust, issued = issued, due = due,
    paid = s % 47 == 0 and 99999 or due + delay, cents = s * 31 % 600000 + 5000}
end
local payables = {}
local discountsTaken = 0.0
for i = 0, 4499 do
  local s = nextSeed()
  local bill = {issued = start - 60 + i * 460 // 4500, cents = s * 17 % 700000 + 2000}
  if s % 4 == 0 then
    -- two per cent off when paid within ten days
    bill.pay = bill.issued + 10
    local off = math.floor(bill.cents * 0.02 + 0.5)
    bill.cents = bill.cents - off
    discountsTaken = discountsTaken + off / 100.0
  else
    bill.pay = bill.issued + 30
  end
  payables[#payables + 1] = bill
end

local forecasts, itemsForecast, hits, nearHits, weeksOverdrawn = 0, 0, 0, 0, 0
local lowestBalance, lowestAt, overdraftInterest = startCash, "", 0.0
local closing, lastInflow, lastOutflow = {}, {}, {}
-- a thirteen-week forecast every Monday of the year
for f = 0, 51 do
  local from = start + f * 7
  -- the cash at the start: what really came in and went out before
  local opening = startCash
  local inflow, outflow = {}, {}
  for w = 1, 13 do inflow[w], outflow[w] = 0.0, 0.0 end
  for _, inv in ipairs(receivables) do
    if inv.paid < from and inv.paid >= start then
      opening = opening + inv.cents / 100.0
    elseif inv.issued <= from and inv.paid >= from then
      -- open: expected after the customer's usual delay
      local pw = weekOf(inv.due + inv.customer.expected, from)
      if pw then inflow[pw] = inflow[pw] + inv.cents / 100.0 end
      local aw = weekOf(inv.paid, from)
      if pw == aw then
        hits = hits + 1
      elseif pw and aw and math.abs(pw - aw) <= 1 then
        nearHits = nearHits + 1
      end
      itemsForecast = itemsForecast + 1
    end
  end
  for _, bill in ipairs(payables) do
    if bill.pay < from and bill.pay >= start then
      opening = opening - bill.cents / 100.0
    elseif bill.issued <= from and bill.pay >= from then
      local pw = weekOf(bill.pay, from)
      if pw then outflow[pw] = outflow[pw] + bill.cents / 100.0 end
    end
  end
  for _, rec in ipairs(recurring) do
    for occ = rec.first, from + 90, rec.every do
      if occ >= start and occ < from then
        opening = opening - rec.cents / 100.0
      elseif occ >= from then
        local w = weekOf(occ, from)
        outflow[w] = outflow[w] + rec.cents / 100.0
      end
    end
  end
  -- the balance week by week
  local balance = opening
  for w = 1, 13 do
    balance = balance + inflow[w] - outflow[w]
    closing[w] = balance
    if balance < 0.0 then
      weeksOverdrawn = weeksOverdrawn + 1
      overdraftInterest = overdraftInterest - balance * 0.11 / 52.0
    end
    if balance < lowestBalance then
      lowestBalance = balance
      lowestAt = string.format("week %d of the forecast of day %d", w, from - start + 1)
    end
  end
  lastInflow, lastOutflow = inflow, outflow
  forecasts = forecasts + 1
end

local function g(x) return string.format("%.15g", x) end
local function floats(t)
  local out = {}
  for i, v in ipairs(t) do out[i] = g(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("forecasts = " .. forecasts)
print("itemsForecast = " .. itemsForecast)
print("hits = " .. hits)
print("nearHits = " .. nearHits)
print("weeksOverdrawn = " .. weeksOverdrawn)
print("lowestBalance = " .. g(lowestBalance))
print('lowestAt = "' .. lowestAt .. '"')
print("overdraftInterest = " .. g(overdraftInterest))
print("discountsTaken = " .. g(discountsTaken))
print("closing = " .. floats(closing))
print("lastInflow = " .. floats(lastInflow))
print("lastOutflow = " .. floats(lastOutflow))
