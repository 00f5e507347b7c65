-- Cash application from the bank's daily lockbox files: fixed-width records (5 batch header, 6 cheque with
-- amount and the payer's routing number, 4 remittance lines naming the invoices paid with overpunched signed
-- amounts, 7 batch trailer) are cut into fields and read digit by digit, routing numbers are checked by their
-- 3-7-1 check digit, and the remittance is applied to the open invoices; the rest stays unapplied cash.

local seed = 515
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local POSITIVE, NEGATIVE = "{ABCDEFGHI", "}JKLMNOPQR"
local PUNCH = {}
for d = 0, 9 do
  PUNCH[POSITIVE:sub(d + 1, d + 1)] = d
  PUNCH[NEGATIVE:sub(d + 1, d + 1)] = -d - 1
end

-- a signed amount as the bank writes it: zero-padded, the sign punched into the last digit
local function overpunch(cents)
  local punch = cents < 0 and NEGATIVE or POSITIVE
  cents = math.abs(cents)
  local d = cents % 10
  return string.format("%09d", cents // 10) .. punch:sub(d + 1, d + 1)
end

-- the field read back; nil when a character does not belong there
local function read_overpunch(field)
  local digits, last = field:match("^(%d*)(.)$")
  local p = digits and PUNCH[last]
  if not p then return nil end
  if p >= 0 then return tonumber(digits) * 10 + p end
  return -(tonumber(digits) * 10 - p - 1)
end

-- routing numbers carry a check digit: 3, 7 and 1 times the digits in turn add up to a multiple of ten
local WEIGHTS = { 3, 7, 1, 3, 7, 1, 3, 7, 1 }
local function weighted(r, count)
  local sum = 0
  for i = 1, count do sum = sum + (r:byte(i) - 48) * WEIGHTS[i] end
  return sum
end

local function routing_ok(r)
  return r:find("^%d%d%d%d%d%d%d%d%d$") ~= nil and weighted(r, 9) % 10 == 0
end

local function make_routing()
  local s = string.format("%08d", random(100000000))
  return s .. (10 - weighted(s, 8) % 10) % 10
end

-- the invoice an ordinary remittance reference names ("INV700123", "#700123", "700123"); nil for none
local function invoice_index(ref)
  local n = tonumber((ref:gsub("%D", ""))) or 0
  if n < 700000 or n >= 730000 then return nil end
  return n - 700000 + 1
end

local original, open = {}, {}
for i = 1, 30000 do
  original[i] = 500 + random(60000)
  open[i] = original[i]
end

local batches, cheques, bad_routing, bad_amounts, paid_in_full, paid_partly = 0, 0, 0, 0, 0, 0
local deductions, deduction_cents, unknown_refs, applied, unapplied = 0, 0, 0, 0, 0
local cheque_mismatches, bad_trailers = 0, 0
local unknown_sample = ""

for day = 1, 18 do
  -- the bank writes the day's file
  local file = {}
  for b = 1, 8 do
    file[#file + 1] = string.format("5%03d00741202503%02d", b, day)
    local batch_total = 0
    local items = 90 + random(21)
    for k = 1, items do
      local amounts, refs = {}, {}
      local cheque_amount = 0
      for i = 1, 1 + random(5) do
        local inv = random(30000)
        local amount = original[inv + 1]
        local r = random(20)
        if r == 0 then
          amount = amount * 98 // 100
        elseif r == 1 then
          amount = amount // 2
        elseif r == 2 then
          amount = amount + 100 * random(50)
        elseif r == 3 and i > 1 then
          amount = -(1 + random(amounts[1] // 8))
        end
        local style = random(3)
        local ref = (style == 0 and "INV" or style == 1 and "#" or "") .. (700000 + inv)
        if random(40) == 0 then ref = ref:sub(1, -3) .. "O" .. ref:sub(-1) end
        amounts[i], refs[i] = amount, ref
        cheque_amount = cheque_amount + amount
      end
      if random(60) == 0 then cheque_amount = cheque_amount + 100 end
      local routing = make_routing()
      if random(50) == 0 then
        routing = routing:sub(1, 4) .. (tonumber(routing:sub(5, 5)) + 1) % 10 .. routing:sub(6)
      end
      file[#file + 1] = string.format("6%03d%03d%010d%s%010d%08d", b, k, cheque_amount, routing,
        random(1000000000), 1 + random(99999))
      for i, amount in ipairs(amounts) do
        local line = string.format("4%03d%03d%02d%-12s%s", b, k, i, refs[i], overpunch(amount))
        if random(300) == 0 then line = line:sub(1, -2) .. "X" end
        file[#file + 1] = line
      end
      batch_total = batch_total + cheque_amount
    end
    if random(30) == 0 then items = items + 1 end
    file[#file + 1] = string.format("7%03d%03d%010d", b, items, batch_total)
  end

  -- and the cash application reads it record by record
  local cheque_open, remaining, items_read, batch_sum = false, 0, 0, 0
  for _, line in ipairs(file) do
    local record_type = line:sub(1, 1)
    if cheque_open and record_type ~= "4" then
      if remaining ~= 0 then
        cheque_mismatches = cheque_mismatches + 1
        unapplied = unapplied + remaining
      end
      cheque_open = false
    end
    if record_type == "5" then
      batches = batches + 1
      items_read, batch_sum = 0, 0
    elseif record_type == "6" then
      cheques = cheques + 1
      items_read = items_read + 1
      remaining = tonumber(line:sub(8, 17))
      batch_sum = batch_sum + remaining
      if not routing_ok(line:sub(18, 26)) then bad_routing = bad_routing + 1 end
      cheque_open = true
    elseif record_type == "4" then
      local amount = read_overpunch(line:sub(22, 31))
      if not amount then
        bad_amounts = bad_amounts + 1
      else
        remaining = remaining - amount
        local ref = line:sub(10, 21)
        local idx = invoice_index(ref)
        if amount < 0 then
          deductions = deductions + 1
          deduction_cents = deduction_cents - amount
        elseif not idx then
          unknown_refs = unknown_refs + 1
          unapplied = unapplied + amount
          if #unknown_sample < 60 then unknown_sample = unknown_sample .. ref:gsub("%s+$", "") .. " " end
        elseif amount >= open[idx] then
          if open[idx] > 0 then paid_in_full = paid_in_full + 1 end
          applied = applied + open[idx]
          unapplied = unapplied + amount - open[idx]
          open[idx] = 0
        else
          paid_partly = paid_partly + 1
          applied = applied + amount
          open[idx] = open[idx] - amount
        end
      end
    elseif record_type == "7" then
      if tonumber(line:sub(5, 7)) ~= items_read then bad_trailers = bad_trailers + 1 end
      if tonumber(line:sub(8, 17)) ~= batch_sum then bad_trailers = bad_trailers + 1 end
    end
  end
end

local still_open, open_cents = 0, 0
for _, cents in ipairs(open) do
  if cents > 0 then
    still_open = still_open + 1
    open_cents = open_cents + cents
  end
end

print("batches = " .. batches)
print("cheques = " .. cheques)
print("badRouting = " .. bad_routing)
print("badAmounts = " .. bad_amounts)
print("paidInFull = " .. paid_in_full)
print("paidPartly = " .. paid_partly)
print("deductions = " .. deductions)
print("deductionCents = " .. deduction_cents)
print("unknownRefs = " .. unknown_refs)
print(string.format('unknownSample = "%s"', unknown_sample))
print("appliedCents = " .. applied)
print("unappliedCents = " .. unapplied)
print("chequeMismatches = " .. cheque_mismatches)
print("badTrailers = " .. bad_trailers)
print("stillOpen = " .. still_open)
print("openCents = " .. open_cents)
print("seed = " .. seed)
