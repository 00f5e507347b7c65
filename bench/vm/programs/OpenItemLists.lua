-- Open items of a receivables ledger, a list per customer: invoices are kept in due-date order, payments
-- settle the oldest items first, credit notes reduce an item, merged customers hand their items over, and
-- every month end each customer's items are counted, summed and given a dunning level.

local seed = 12345
local function random(range)
  seed = seed * 16807 % 2147483647
  return seed % range
end

local function daysInMonth(year, month)
  if month == 2 then
    return (year % 4 == 0 and year % 100 ~= 0 or year % 400 == 0) and 29 or 28
  end
  return ({31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31})[month]
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local termsByClass = {10, 30, 30, 45, 60}
local customers, months = 400, 60
local ledger = {}
for i = 1, customers do
  ledger[i] = {id = i, items = {}, terms = termsByClass[(i - 1) % 5 + 1]}
end

-- the customer now holding a customer's items
local function current(i)
  while ledger[i].mergedInto do i = ledger[i].mergedInto end
  return ledger[i]
end

local function byDue(x, y)
  return x.due < y.due or x.due == y.due and x.no < y.no
end

local invoicesRaised, paymentsReceived, creditNotes, itemsClosed, itemsShortened = 0, 0, 0, 0, 0
local merges, itemsMoved, onAccountCents, openItems, poolPeak, longestList = 0, 0, 0, 0, 0, 0
local invoicedTotal, paidTotal, creditedTotal = 0.0, 0.0, 0.0
local openByMonth, overdueCentsByMonth, dunningLevels = {}, {}, {0, 0, 0, 0}
local checksum, nextNo = 0, 100000

local monthStart, year, month = 0, 2021, 1
for m = 1, months do
  local monthDays = daysInMonth(year, month)
  local monthEnd = monthStart + monthDays - 1

  -- a merger now and then: the first customer's items go to the second
  if m % 3 == 0 then
    local from = ledger[random(customers) + 1]
    local to = current(random(customers) + 1)
    if not from.mergedInto and from ~= to then
      for _, item in ipairs(from.items) do to.items[#to.items + 1] = item end
      table.sort(to.items, byDue)
      itemsMoved = itemsMoved + #from.items
      from.items = {}
      from.mergedInto = to.id
      merges = merges + 1
    end
  end

  local events = 8000 + random(2000)
  for e = 0, events - 1 do
    local day = monthStart + e * monthDays // events
    local cust = current(random(customers) + 1)
    local items = cust.items
    local kind = random(20)
    if kind <= 11 then
      -- an invoice, kept in order of due date
      local amount
      if random(3) == 0 then amount = (10 + random(50)) * 1000 else amount = 500 + random(59500) end
      local due = day + cust.terms
      local pos = #items + 1
      while pos > 1 and items[pos - 1].due > due do pos = pos - 1 end
      table.insert(items, pos, {no = nextNo, due = due, amount = amount})
      nextNo = nextNo + 1
      openItems = openItems + 1
      poolPeak = math.max(poolPeak, openItems)
      invoicesRaised = invoicesRaised + 1
      invoicedTotal = invoicedTotal + amount / 100.0
    elseif kind == 12 then
      -- a credit note against one of the first ten items
      if #items > 0 then
        local pos = math.min(random(10), #items - 1) + 1
        local item = items[pos]
        local credit = item.amount * (1 + random(4)) // 4
        item.amount = item.amount - credit
        if item.amount == 0 then
          table.remove(items, pos)
          openItems = openItems - 1
          itemsClosed = itemsClosed + 1
        end
        creditNotes = creditNotes + 1
        creditedTotal = creditedTotal + credit / 100.0
      end
    else
      -- a payment, settling the oldest items first
      local way, pay = random(8), 0
      if way == 0 then
        pay = items[1] and items[1].amount or 2500
      elseif way == 1 then
        for k = 1, math.min(2, #items) do pay = pay + items[k].amount end
      elseif way == 2 then
        pay = items[1] and items[1].amount // 2 + 1 or 1000
      elseif way == 3 then
        for _, item in ipairs(items) do
          if item.due > day then break end
          pay = pay + item.amount
        end
      else
        pay = 1000 + random(20000)
      end
      local rest = pay
      while rest > 0 and items[1] do
        local oldest = items[1]
        if oldest.amount <= rest then
          rest = rest - oldest.amount
          table.remove(items, 1)
          openItems = openItems - 1
          itemsClosed = itemsClosed + 1
        else
          oldest.amount = oldest.amount - rest
          rest = 0
          itemsShortened = itemsShortened + 1
        end
      end
      paymentsReceived = paymentsReceived + 1
      onAccountCents = onAccountCents + rest
      paidTotal = paidTotal + (pay - rest) / 100.0
    end
  end

  -- month end: every customer's items
  local open, overdueCents = 0, 0
  for _, cust in ipairs(ledger) do
    if not cust.mergedInto then
      local sum, overdue = 0, 0
      for _, item in ipairs(cust.items) do
        sum = sum + item.amount
        if item.due < monthEnd then overdue = overdue + item.amount end
      end
      local n = #cust.items
      open = open + n
      overdueCents = overdueCents + overdue
      longestList = math.max(longestList, n)
      local level = 0
      if n > 0 then
        local late = monthEnd - cust.items[1].due
        if late > 60 then level = 3 elseif late > 30 then level = 2 elseif late > 0 then level = 1 end
      end
      dunningLevels[level + 1] = dunningLevels[level + 1] + 1
      checksum = (checksum * 31 + n * 7 + sum % 1000) % 1000003
    end
  end
  openByMonth[m] = open
  overdueCentsByMonth[m] = overdueCents

  monthStart = monthStart + monthDays
  month = month + 1
  if month > 12 then month, year = 1, year + 1 end
end

-- the largest balance at the end
local best, largestBalance = -1, ""
for i, cust in ipairs(ledger) do
  local sum = 0
  for _, item in ipairs(cust.items) do sum = sum + item.amount end
  if sum > best then
    best = sum
    largestBalance = string.format("C%d %s in %d items", 999 + i, money(sum), #cust.items)
  end
end

local function g(x) return string.format("%.15g", x) end
local function list(t) return "[" .. table.concat(t, ", ") .. "]" end
print("customers = " .. customers)
print("months = " .. months)
print("invoicesRaised = " .. invoicesRaised)
print("paymentsReceived = " .. paymentsReceived)
print("creditNotes = " .. creditNotes)
print("itemsClosed = " .. itemsClosed)
print("itemsShortened = " .. itemsShortened)
print("merges = " .. merges)
print("itemsMoved = " .. itemsMoved)
print("onAccountCents = " .. onAccountCents)
print("invoicedTotal = " .. g(invoicedTotal))
print("paidTotal = " .. g(paidTotal))
print("creditedTotal = " .. g(creditedTotal))
print("poolPeak = " .. poolPeak)
print("longestList = " .. longestList)
print("openByMonth = " .. list(openByMonth))
print("overdueCentsByMonth = " .. list(overdueCentsByMonth))
print("dunningLevels = " .. list(dunningLevels))
print('largestBalance = "' .. largestBalance .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
