-- Payments allocated to a customer's open invoices: the set of open invoices whose amounts add up exactly
-- to the payment is found by subset-sum over the cents, and the chosen invoices are closed; otherwise the
-- payment goes to the oldest invoices first, the last one shortened.

local seed = 4711
local function random(range)
  seed = seed * 16807 % 2147483647
  return seed % range
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- most invoices are odd amounts, some are whole euros
local function invoiceAmount()
  if random(4) == 0 then return (5 + random(14)) * 100 end
  return 150 + random(1700)
end

local customers = 120
local open = {}          -- per customer: open invoices, oldest first
local nextNo = 10001
local invoicesRaised = 0
local function newInvoice(list)
  list[#list + 1] = {no = nextNo, amount = invoiceAmount()}
  nextNo = nextNo + 1
  invoicesRaised = invoicesRaised + 1
end

for c = 1, customers do
  open[c] = {}
  for _ = 1, 10 + random(21) do newInvoice(open[c]) end
end

-- subset sum over cents: via[s] is the invoice that first reached the sum s
local function exactSet(items, target)
  local via = {[0] = 0}
  local sum = 0
  for k, inv in ipairs(items) do
    if via[target] then break end
    local a = inv.amount
    sum = sum + a
    for s = math.min(sum, target), a, -1 do
      if not via[s] and via[s - a] then via[s] = k end
    end
  end
  if not via[target] then return nil end
  local chosen, count = {}, 0
  local s = target
  while s > 0 do
    local k = via[s]
    chosen[k] = true
    count = count + 1
    s = s - items[k].amount
  end
  return chosen, count
end

local exactMatches, partialMatches, unapplied = 0, 0, 0
local exactBySize = {0, 0, 0, 0, 0, 0}
local invoicesClosed, invoicesShortened, appliedCents, onAccountCents = 0, 0, 0, 0
local largest, largestMatch, checksum = 0, "", 0
local payments = 2000

for _ = 1, payments do
  -- new invoices for two customers picked at random
  for _ = 1, 2 do
    local list = open[random(customers) + 1]
    if #list < 30 then newInvoice(list) end
  end
  local payer = random(customers) + 1
  local items = open[payer]
  while #items < 10 do newInvoice(items) end
  local n, total = #items, 0
  for _, inv in ipairs(items) do total = total + inv.amount end

  -- what the customer paid
  local kind, target = random(20), 0
  if kind <= 6 then
    -- a few invoices picked by the customer
    local picked = {}
    for _ = 1, 2 + random(3) do
      local k = random(n) + 1
      if not picked[k] then
        picked[k] = true
        target = target + items[k].amount
      end
    end
  elseif kind <= 10 then
    -- the oldest ones
    for k = 1, random(3) + 1 do target = target + items[k].amount end
  elseif kind <= 12 then
    target = items[random(n) + 1].amount
  elseif kind <= 15 then
    -- two invoices less a 2% early-payment discount
    target = items[random(n) + 1].amount + items[random(n) + 1].amount
    target = target - target * 2 // 100
  elseif kind <= 17 then
    -- more than everything open
    target = total + 100 + random(5000)
  else
    -- a payment nobody could place
    target = 500 + random(5000)
    payer = nil
  end

  if not payer then
    unapplied = unapplied + 1
    onAccountCents = onAccountCents + target
  else
    local chosen, count
    if target <= 32000 and target <= total then chosen, count = exactSet(items, target) end
    local kept = {}
    if chosen then
      local refs = {}
      for k, inv in ipairs(items) do
        if chosen[k] then
          refs[#refs + 1] = "R-" .. inv.no
          checksum = (checksum * 17 + inv.no) % 1000003
          invoicesClosed = invoicesClosed + 1
        else
          kept[#kept + 1] = inv
        end
      end
      exactMatches = exactMatches + 1
      count = math.min(count, 6)
      exactBySize[count] = exactBySize[count] + 1
      appliedCents = appliedCents + target
      if target > largest then
        largest = target
        largestMatch = string.format("C%d %s = %s", 999 + payer, table.concat(refs, "+"), money(target))
      end
    else
      -- oldest first, the last invoice reached only shortened
      local rest = target
      for _, inv in ipairs(items) do
        if rest >= inv.amount then
          rest = rest - inv.amount
          invoicesClosed = invoicesClosed + 1
        else
          if rest > 0 then
            inv.amount = inv.amount - rest
            rest = 0
            invoicesShortened = invoicesShortened + 1
          end
          kept[#kept + 1] = inv
        end
      end
      partialMatches = partialMatches + 1
      appliedCents = appliedCents + target - rest
      onAccountCents = onAccountCents + rest
      checksum = (checksum * 17 + #kept * 1000 + rest % 1000) % 1000003
    end
    open[payer] = kept
  end
end

local openInvoices, openCents = 0, 0
for _, items in ipairs(open) do
  openInvoices = openInvoices + #items
  for _, inv in ipairs(items) do openCents = openCents + inv.amount end
end

local function g(x) return string.format("%.15g", x) end
print("customers = " .. customers)
print("payments = " .. payments)
print("exactMatches = " .. exactMatches)
print("partialMatches = " .. partialMatches)
print("unapplied = " .. unapplied)
print("exactBySize = [" .. table.concat(exactBySize, ", ") .. "]")
print("invoicesRaised = " .. invoicesRaised)
print("invoicesClosed = " .. invoicesClosed)
print("invoicesShortened = " .. invoicesShortened)
print("appliedCents = " .. appliedCents)
print("onAccountCents = " .. onAccountCents)
print("openInvoices = " .. openInvoices)
print("openCents = " .. openCents)
print("exactShare = " .. g(exactMatches * 100.0 / payments))
print("averageOpen = " .. g(openCents / 100.0 / openInvoices))
print('largestMatch = "' .. largestMatch .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
