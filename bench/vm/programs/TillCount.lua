-- End-of-day cash-register reconciliation: cash, card and voucher tenders, change given from the drawer by denomination, the drawer counted, over and short against tolerance, takings banked down to the standard float, Z-report lines.

local denom = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1}
local notes = {500, 1000, 2000, 5000, 10000, 20000, 50000}
-- the standard float every till opens with
local target = {0, 0, 0, 1, 3, 4, 6, 10, 15, 20, 20, 20, 20, 20, 20}
local floatTotal = 0
for k, d in ipairs(denom) do floatTotal = floatTotal + target[k] * d end

local drawer = {}

-- money handed in by the customer, put into the drawer note by note and coin by coin
local function payIn(cents)
  for k, d in ipairs(denom) do
    drawer[k] = drawer[k] + cents // d
    cents = cents % d
  end
end

-- change taken from the drawer, largest denomination first; returns what could not be given
local function payOut(cents)
  for k, d in ipairs(denom) do
    if cents == 0 then break end
    local n = math.min(cents // d, drawer[k])
    drawer[k] = drawer[k] - n
    cents = cents - n * d
  end
  return cents
end

-- what a customer hands over for an amount
local function tendered(amount, style)
  if style == 0 then
    return amount
  elseif style == 1 then
    return (amount + 99) // 100 * 100
  elseif style == 2 then
    for _, note in ipairs(notes) do
      if note >= amount then return note end
    end
    return (amount + 4999) // 5000 * 5000
  end
  return (amount + 999) // 1000 * 1000
end

local function money(cents)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  return string.format("%s%d.%02d", sign, cents // 100, cents % 100)
end

local transactions, vouchers, changeFailures, borrowedCents, cashierErrors, miscounts = 0, 0, 0, 0, 0, 0
local overs, shorts, outOfTolerance, investigations, balancedDays, coinRolls = 0, 0, 0, 0, 0, 0
local cashSales, cardSales, voucherSales, depositTotal = 0.0, 0.0, 0.0, 0.0
local longestZLine, lastZLine = 0, ""

local seed = 19
for day = 0, 99 do
  for till = 1, 20 do
    for k = 1, #denom do drawer[k] = target[k] end
    seed = (seed * 75 + 74) % 65537
    local count = 30 + seed % 40
    local cash, card, voucher, borrowed, sales = 0, 0, 0, 0, 0
    for _ = 1, count do
      seed = (seed * 75 + 74) % 65537
      local amount = 99 + seed * 3 % 12000
      if seed % 50 == 0 then amount = amount * 10 end
      sales = sales + amount
      transactions = transactions + 1
      local tender = seed // 3 % 20
      if tender <= 6 then
        card = card + amount
      elseif tender <= 8 then
        -- a voucher of 25.00; the rest in cash, to the cent
        vouchers = vouchers + 1
        if amount <= 2500 then
          voucher = voucher + amount
        else
          voucher = voucher + 2500
          cash = cash + amount - 2500
          payIn(amount - 2500)
        end
      else
        cash = cash + amount
        local paid = tendered(amount, seed // 7 % 4)
        payIn(paid)
        local change = paid - amount
        local rest = payOut(change)
        if rest > 0 then
          -- the drawer cannot make it: the rest comes from the safe
          changeFailures = changeFailures + 1
          borrowed = borrowed + rest
        end
        if seed % 211 == 0 and change > 0 then
          -- one coin too many handed back
          local k = 10 + seed % 6
          if drawer[k] > 0 then
            drawer[k] = drawer[k] - 1
            cashierErrors = cashierErrors + 1
          end
        end
      end
    end
    -- the count at closing
    local counted = 0
    for k, d in ipairs(denom) do counted = counted + drawer[k] * d end
    seed = (seed * 75 + 74) % 65537
    if seed % 37 == 0 then
      local d = denom[5 + seed % 11]
      counted = seed % 2 == 0 and counted + d or counted - d
      miscounts = miscounts + 1
    end
    local diff = counted - (floatTotal + cash + borrowed)
    if diff > 0 then overs = overs + 1 elseif diff < 0 then shorts = shorts + 1 end
    if math.abs(diff) > 100 then
      outOfTolerance = outOfTolerance + 1
      if diff < -1000 then investigations = investigations + 1 end
    end
    borrowedCents = borrowedCents + borrowed
    cashSales = cashSales + cash / 100.0
    cardSales = cardSales + card / 100.0
    voucherSales = voucherSales + voucher / 100.0
    -- bank everything above the float; coins below the float are ordered in rolls
    depositTotal = depositTotal + (counted - floatTotal) / 100.0
    for k = 10, 15 do
      if drawer[k] < target[k] then
        coinRolls = coinRolls + (target[k] - drawer[k] + 24) // 25
      end
    end
    local line = string.format("Z T%02d D%d N%d SALES %s CASH %s CARD %s DIFF %s", till, 1000 + day, count,
      money(sales), money(cash), money(card), money(diff))
    if line:find(" DIFF 0.00", 1, true) then balancedDays = balancedDays + 1 end
    longestZLine = math.max(longestZLine, #line)
    lastZLine = line
  end
end

local function g(x) return string.format("%.15g", x) end
print("denom = [" .. table.concat(denom, ", ") .. "]")
print("drawer = [" .. table.concat(drawer, ", ") .. "]")
print("transactions = " .. transactions)
print("cashSales = " .. g(cashSales))
print("cardSales = " .. g(cardSales))
print("voucherSales = " .. g(voucherSales))
print("vouchers = " .. vouchers)
print("changeFailures = " .. changeFailures)
print("borrowedCents = " .. borrowedCents)
print("cashierErrors = " .. cashierErrors)
print("miscounts = " .. miscounts)
print("overs = " .. overs)
print("shorts = " .. shorts)
print("outOfTolerance = " .. outOfTolerance)
print("investigations = " .. investigations)
print("balancedDays = " .. balancedDays)
print("depositTotal = " .. g(depositTotal))
print("coinRolls = " .. coinRolls)
print("longestZLine = " .. longestZLine)
print('lastZLine = "' .. lastZLine .. '"')
