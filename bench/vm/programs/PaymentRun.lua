-- Weekly accounts-payable payment runs over a year for three company codes: open supplier invoices and credit notes, invoices due before the next run or still inside their early-payment discount selected, blocked suppliers skipped, credit notes netted per supplier, a minimum payment per supplier, payment lines grouped per house bank into batches of at most 25 lines, batch totals, a control sum and a payment reference per supplier.

local COMPANIES, SUPPLIERS, INVOICES, RUNS, INTERVAL, MAX_LINES = 3, 300, 24000, 52, 7, 25

local seed = 4711
local function nextRandom()
  seed = (seed * 1101 + 12345) % 1048576
  return seed // 16
end

-- cash discount in cents, when the discount day has not passed
local function discount(inv, runDate)
  if inv.pct > 0.0 and inv.discountDay >= runDate then
    return math.floor(inv.amount * inv.pct / 100.0 + 0.5)
  end
  return 0
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local bankCodes = {"DE", "AT", "NL"}
-- payment terms: days to due date, days of discount, discount percent
local terms = {{30, 0, 0.0}, {30, 10, 2.0}, {60, 14, 3.0}, {45, 10, 1.5}}

local companies, invoicesOpened, creditNotes = 0, 0, 0
local runs, invoicesPaid, creditsUsed, invoicesHeld, skippedBlocked, notYetDue, blockChanges = 0, 0, 0, 0, 0, 0, 0
local suppliersPaid, heldBelowMinimum, heldByCredit, discountsTaken, overduePaid, paymentLines = 0, 0, 0, 0, 0, 0
local batches, bankBatches, bankTotals, largestBatch = 0, {0, 0, 0}, {0.0, 0.0, 0.0}, 0.0
local discountAmount, totalPaid, controlSum, controlHash, fileChars = 0.0, 0.0, 0.0, 0, 0
local lastReference, largestLine, largest = "", "", 0
local openAtEnd, openAmountAtEnd = 0, 0.0

-- books a closed bank batch into the totals of its bank and the file's control sum
local function closeBatch(bank, batch)
  batches = batches + 1
  bankBatches[bank] = bankBatches[bank] + 1
  bankTotals[bank] = bankTotals[bank] + batch.total
  controlSum = controlSum + batch.total
  controlHash = (controlHash + batch.lines * 1000 + batch.firstAccount % 1000) % 1000000
  if batch.total > largestBatch then largestBatch = batch.total end
end

-- three company codes, each with a year of weekly payment runs
for company = 1, COMPANIES do
  companies = companies + 1
  local suppliers = {}
  for s = 1, SUPPLIERS do
    local r = nextRandom()
    suppliers[s] = {
      number = s,
      bank = r % 3 + 1,
      minPay = 2000 + r // 3 % 20 * 1000,
      account = 10000000 + r * 37 % 90000000,
      blocked = r // 60 % 100 < 6,
    }
  end

  local invoices = {}
  for i = 0, INVOICES - 1 do
    local sup = suppliers[nextRandom() % SUPPLIERS + 1]
    local r = nextRandom()
    local isCredit = r % 100 < 8
    local amount = 1500 + r // 7 * 13 % 480000
    if isCredit then
      amount = amount // 4 + 500
      creditNotes = creditNotes + 1
    else
      invoicesOpened = invoicesOpened + 1
    end
    local dated = i * 364 // INVOICES + r % 5
    local t = terms[r // 100 % 4 + 1]
    invoices[#invoices + 1] = {
      supplier = sup, isCredit = isCredit, amount = amount, invoiceDay = dated,
      dueDay = dated + t[1], discountDay = t[2] > 0 and dated + t[2] or 0, pct = t[3], paid = false,
    }
  end

  for run = 1, RUNS do
    runs = runs + 1
    local runDate = run * INTERVAL
    -- suppliers blocked or released since the last run
    for _ = 1, 3 do
      local sup = suppliers[nextRandom() % SUPPLIERS + 1]
      sup.blocked = not sup.blocked
      blockChanges = blockChanges + 1
    end
    for _, sup in ipairs(suppliers) do
      sup.selected, sup.lines, sup.credit, sup.creditLines, sup.discount, sup.status = 0, 0, 0, 0, 0, nil
    end
    -- the run's proposal
    local picked = {}
    for _, inv in ipairs(invoices) do
      if not inv.paid and inv.invoiceDay <= runDate then
        local sup = inv.supplier
        if sup.blocked then
          if not inv.isCredit then skippedBlocked = skippedBlocked + 1 end
        elseif inv.isCredit then
          sup.credit = sup.credit + inv.amount
          sup.creditLines = sup.creditLines + 1
          picked[#picked + 1] = inv
        else
          local d = discount(inv, runDate)
          if inv.dueDay <= runDate + INTERVAL or d > 0 then
            sup.selected = sup.selected + inv.amount - d
            sup.discount = sup.discount + d
            sup.lines = sup.lines + 1
            picked[#picked + 1] = inv
          else
            notYetDue = notYetDue + 1
          end
        end
      end
    end
    -- a payment per supplier, netted with its credit notes
    local open = {{lines = 0, total = 0.0}, {lines = 0, total = 0.0}, {lines = 0, total = 0.0}}
    for _, sup in ipairs(suppliers) do
      if sup.lines > 0 then
        local net = sup.selected - sup.credit
        if net <= 0 then
          heldByCredit = heldByCredit + 1
          sup.status = "held"
        elseif net < sup.minPay then
          heldBelowMinimum = heldBelowMinimum + 1
          sup.status = "held"
        else
          sup.status = "paid"
          suppliersPaid = suppliersPaid + 1
          paymentLines = paymentLines + 1
          totalPaid = totalPaid + net / 100.0
          discountAmount = discountAmount + sup.discount / 100.0
          local batch = open[sup.bank]
          if batch.lines == MAX_LINES then
            closeBatch(sup.bank, batch)
            batch.lines, batch.total = 0, 0.0
          end
          if batch.lines == 0 then batch.firstAccount = sup.account end
          batch.lines = batch.lines + 1
          batch.total = batch.total + net / 100.0
          local reference = string.format("C%d-PR%02d-%s%05d-%03d", company, run, bankCodes[sup.bank], sup.number,
            sup.lines + sup.creditLines)
          local line = string.format("%s %d%12s", reference, sup.account, money(net))
          fileChars = fileChars + #line + 2
          lastReference = reference
          if net > largest then
            largest = net
            largestLine = line
          end
        end
      end
    end
    for bank, batch in ipairs(open) do
      if batch.lines > 0 then closeBatch(bank, batch) end
    end
    -- settle what was paid, leave the rest open
    for _, inv in ipairs(picked) do
      local status = inv.supplier.status
      if status == "paid" then
        inv.paid = true
        if inv.isCredit then
          creditsUsed = creditsUsed + 1
        else
          invoicesPaid = invoicesPaid + 1
          if inv.pct > 0.0 and inv.discountDay >= runDate then discountsTaken = discountsTaken + 1 end
          if inv.dueDay < runDate then overduePaid = overduePaid + 1 end
        end
      elseif status == "held" and not inv.isCredit then
        invoicesHeld = invoicesHeld + 1
      end
    end
  end

  for _, inv in ipairs(invoices) do
    if not inv.paid and not inv.isCredit then
      openAtEnd = openAtEnd + 1
      openAmountAtEnd = openAmountAtEnd + inv.amount / 100.0
    end
  end
end

local function g(x) return string.format("%.15g", x) end
local function floats(t)
  local out = {}
  for i, v in ipairs(t) do out[i] = g(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("companies = " .. companies)
print("runs = " .. runs)
print("invoicesOpened = " .. invoicesOpened)
print("creditNotes = " .. creditNotes)
print("invoicesPaid = " .. invoicesPaid)
print("creditsUsed = " .. creditsUsed)
print("invoicesHeld = " .. invoicesHeld)
print("skippedBlocked = " .. skippedBlocked)
print("notYetDue = " .. notYetDue)
print("blockChanges = " .. blockChanges)
print("suppliersPaid = " .. suppliersPaid)
print("heldBelowMinimum = " .. heldBelowMinimum)
print("heldByCredit = " .. heldByCredit)
print("discountsTaken = " .. discountsTaken)
print("overduePaid = " .. overduePaid)
print("paymentLines = " .. paymentLines)
print("batches = " .. batches)
print("bankBatches = [" .. table.concat(bankBatches, ", ") .. "]")
print("bankTotals = " .. floats(bankTotals))
print("largestBatch = " .. g(largestBatch))
print("discountAmount = " .. g(discountAmount))
print("totalPaid = " .. g(totalPaid))
print("controlSum = " .. g(controlSum))
print("controlHash = " .. controlHash)
print("fileChars = " .. fileChars)
print("openAtEnd = " .. openAtEnd)
print("openAmountAtEnd = " .. g(openAmountAtEnd))
print('lastReference = "' .. lastReference .. '"')
print('largestLine = "' .. largestLine .. '"')
