-- Incoming bank payments matched to open invoices by the reference the customer typed: exact after
-- normalising, else the nearest invoice number (edit distance at most 2) among invoices of about the
-- same amount, else a single open invoice of exactly that amount; everything else is left for the clerk.

local customerNames = {"Mueller Bau GmbH", "Schmidt & Co", "Becker Logistik", "Hansen Elektro KG",
  "Wagner Moebel", "Fischer IT Service", "Koch Gastro", "Richter & Soehne", "Klein Druck AG", "Wolf Sanitaer",
  "Neumann Optik", "Braun Textil"}

-- Park-Miller minimal standard generator
local seed = 20250611
local function random(range)
  seed = seed * 16807 % 2147483647
  return seed % range
end

-- the reference as the matching sees it: upper case, every blank taken out
local function normalise(ref)
  return (ref:upper():gsub(" ", ""))
end

local distanceChecks = 0

-- Levenshtein distance over two rolling rows
local function editDistance(a, b)
  distanceChecks = distanceChecks + 1
  local n, m = #a, #b
  local prev, cur = {}, {}
  for j = 0, m do prev[j] = j end
  for i = 1, n do
    cur[0] = i
    local ca = a:byte(i)
    for j = 1, m do
      local best = prev[j - 1] + (ca == b:byte(j) and 0 or 1)
      if prev[j] + 1 < best then best = prev[j] + 1 end
      if cur[j - 1] + 1 < best then best = cur[j - 1] + 1 end
      cur[j] = best
    end
    prev, cur = cur, prev
  end
  return prev[m]
end

local function closeAmount(invoiceCents, paidCents)
  return math.abs(invoiceCents - paidCents) * 100 <= invoiceCents
end

-- the open items: numbers rising with small gaps, a few recurring contract amounts
local invoices, byNumber = {}, {}
local no = 3200
for i = 1, 1500 do
  no = no + 1 + random(4)
  local inv = {number = string.format("RE-2025-%06d", no), customer = customerNames[random(12) + 1]}
  if random(12) == 0 then
    inv.amount = 11900 * (1 + random(3))
  else
    inv.amount = 1500 + random(398500)
  end
  invoices[i] = inv
  byNumber[inv.number] = inv
end

-- the statement: what the customers paid and what they typed
local garbage = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789/-."
local payments = {}
for p = 0, 1499 do
  local k
  if random(15) == 0 then k = random(#invoices) else k = p * 613 % #invoices end
  local inv = invoices[k + 1]
  local text, cents = inv.number, inv.amount
  local adjust = random(10)
  if adjust == 0 then
    cents = cents - cents * 5 // 1000          -- bank charges taken off
  elseif adjust == 1 and random(3) == 0 then
    cents = cents - cents * 3 // 100           -- discount taken unasked
  end
  local kind = random(22)
  if kind <= 4 then
    -- typed correctly
  elseif kind <= 6 then
    text = text:lower()
  elseif kind <= 8 then
    text = " " .. text:sub(1, 3) .. " " .. text:sub(4, 8) .. "  " .. text:sub(9, 11) .. " " .. text:sub(12, 14)
  elseif kind <= 11 then
    local d = 9 + random(6)
    text = text:sub(1, d - 1) .. text:sub(d + 1)
  elseif kind <= 13 then
    local d = 9 + random(5)
    text = text:sub(1, d - 1) .. text:sub(d + 1, d + 1) .. text:sub(d, d) .. text:sub(d + 2)
  elseif kind == 14 then
    local d = 9 + random(6)
    text = text:sub(1, d - 1) .. random(10) .. text:sub(d + 1)
  elseif kind == 15 then
    local d = 9 + random(6)
    text = (text:sub(1, d - 1) .. text:sub(d + 1)):lower()
  elseif kind == 16 then
    text = "RE 2025 " .. text:sub(9)
  elseif kind == 17 then
    text = "Rechnung " .. text
  elseif kind <= 19 then
    text = inv.customer
    if random(2) == 0 then text = text:upper() .. " KD " .. (1000 + random(9000)) end
  else
    local chars = {}
    for i = 1, 6 + random(11) do
      local d = random(#garbage) + 1
      chars[i] = garbage:sub(d, d)
    end
    text = table.concat(chars)
    if random(2) == 0 then cents = 500 + random(250000) end
  end
  payments[#payments + 1] = {reference = text, cents = cents}
end

-- matching, payment by payment in statement order
local exactMatches, fuzzyMatches, amountOnlyMatches, unmatched, paidTwice, nameConfirmed = 0, 0, 0, 0, 0, 0
local matchedCents, worstDistance, worstReference, lastUnmatched = 0, -1, "", ""
local function settle(inv, cents)
  inv.paid = true
  matchedCents = matchedCents + cents
end
for _, pay in ipairs(payments) do
  local norm, cents = normalise(pay.reference), pay.cents
  local exact = byNumber[norm]
  if exact then
    if exact.paid then
      paidTwice = paidTwice + 1
      unmatched = unmatched + 1
      lastUnmatched = pay.reference
    else
      exactMatches = exactMatches + 1
      settle(exact, cents)
    end
    goto continue
  end
  do
    -- nearest number among open invoices of about the paid amount
    local best, bestDistance = nil, 99
    for _, inv in ipairs(invoices) do
      if not inv.paid and closeAmount(inv.amount, cents) then
        local dist = editDistance(norm, inv.number)
        if dist < bestDistance then best, bestDistance = inv, dist end
      end
    end
    if best and bestDistance <= 2 then
      fuzzyMatches = fuzzyMatches + 1
      settle(best, cents)
      if bestDistance > worstDistance then worstDistance, worstReference = bestDistance, pay.reference end
      goto continue
    end
    -- a single open invoice of exactly the paid amount
    local hits, found = 0, nil
    for _, inv in ipairs(invoices) do
      if not inv.paid and inv.amount == cents then hits, found = hits + 1, inv end
    end
    if hits == 1 then
      amountOnlyMatches = amountOnlyMatches + 1
      settle(found, cents)
      if norm:find(normalise(found.customer), 1, true) then nameConfirmed = nameConfirmed + 1 end
      goto continue
    end
    unmatched = unmatched + 1
    lastUnmatched = pay.reference
  end
  ::continue::
end

local openInvoices, openCents = 0, 0
for _, inv in ipairs(invoices) do
  if not inv.paid then
    openInvoices = openInvoices + 1
    openCents = openCents + inv.amount
  end
end

local quoted = {}
for i, name in ipairs(customerNames) do quoted[i] = '"' .. name .. '"' end
print("customerNames = [" .. table.concat(quoted, ", ") .. "]")
print("invoiceCount = " .. #invoices)
print("paymentCount = " .. #payments)
print("exactMatches = " .. exactMatches)
print("fuzzyMatches = " .. fuzzyMatches)
print("amountOnlyMatches = " .. amountOnlyMatches)
print("unmatched = " .. unmatched)
print("paidTwice = " .. paidTwice)
print("nameConfirmed = " .. nameConfirmed)
print("distanceChecks = " .. distanceChecks)
print("matchedCents = " .. matchedCents)
print("openInvoices = " .. openInvoices)
print("openCents = " .. openCents)
print("worstDistance = " .. worstDistance)
print('worstReference = "' .. worstReference .. '"')
print('lastUnmatched = "' .. lastUnmatched .. '"')
print("seed = " .. seed)
