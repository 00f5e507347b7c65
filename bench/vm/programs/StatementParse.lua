-- Bank statements of ten accounts over a year, as the bank sends them in the tagged-line format:
-- :20: statement reference, :25: account, :28C: statement number, :60F:/:62F: opening and closing
-- balance (D/C mark, YYMMDD date, currency, amount with a decimal comma), :61: entry lines and :86:
-- remittance texts with ?NN subfields. The texts are written here with the faults real files show
-- (a decimal point, a missing D/C mark, a mistyped closing balance, a statement never delivered,
-- foreign tags) and read back line by line: tags dispatched through a table, fields taken apart
-- with patterns. A statement is posted only when it reads cleanly and its entries lead from the
-- opening to the closing balance; customer payments are matched to open invoices by the invoice
-- number in the remittance text.

local ACCOUNTS, INVOICES = 10, 26000
local MONTH_DAYS = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }

local seed = 940
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

-- YYMMDD of a day of 2025 (0 is 1 January)
local function dateCode(day)
  local m = 1
  while day >= MONTH_DAYS[m] do
    day = day - MONTH_DAYS[m]
    m = m + 1
  end
  return string.format("25%02d%02d", m, day + 1)
end

-- cents with a decimal comma and no grouping; whole amounts end in the comma
local function amountText(cents)
  if cents % 100 == 0 then return (cents // 100) .. "," end
  return string.format("%d,%02d", cents // 100, cents % 100)
end

-- cents with a decimal comma and points between thousands, for the report
local function grouped(cents)
  local units = tostring(math.abs(cents) // 100):reverse():gsub("(%d%d%d)", "%1."):reverse():gsub("^%.", "")
  return string.format("%s%s,%02d", cents < 0 and "-" or "", units, math.abs(cents) % 100)
end

-- "1234,5" and the like as cents
local function toCents(units, decimals)
  return tonumber(units) * 100 + tonumber((decimals .. "00"):sub(1, 2))
end

-- a balance field: D or C, YYMMDD, currency, amount; debit balances negative
local function readBalance(s)
  local mark, units, decimals = s:match("^([CD])%d%d%d%d%d%d...(%d+),(%d?%d?)")
  if not mark then return nil end
  local cents = toCents(units, decimals)
  return mark == "D" and -cents or cents
end

local stats = {
  statements = 0, entries = 0, credits = 0, debits = 0, reversals = 0, sweeps = 0,
  unreadable = 0, badAmounts = 0, badMarks = 0, balanceErrors = 0, sequenceGaps = 0, continuityBreaks = 0,
  foreignTags = 0, posted = 0, paidInFull = 0, paidInPart = 0, overpaid = 0, noReference = 0,
}
local function count(name) stats[name] = stats[name] + 1 end

local accounts = {}
for a = 1, ACCOUNTS do
  local iban = "DE" .. (10 + random(89)) .. "5001051" .. (100000000 + random(899999999)) .. "0"
  local balance = 5000000 + random(10000000)
  accounts[a] = { iban = iban, balance = balance, seq = 0, lastSeq = 0, lastClosing = balance,
    credit = 0, debit = 0, closing = 0 }
end
local invoiceCents, openCents = {}, {}
for inv = 0, INVOICES - 1 do
  invoiceCents[inv] = 5000 + random(495000)
  openCents[inv] = invoiceCents[inv]
end

-- the bank writes an account's statement of the day
local cursor = 0
local function writeStatement(acct, day, stamp)
  acct.seq = acct.seq + 1
  if random(70) == 0 then acct.seq = acct.seq + 1 end
  local mark = acct.balance < 0 and "D" or "C"
  local lines = {
    ":20:STMT" .. acct.number .. stamp,
    ":25:" .. acct.iban,
    ":28C:" .. acct.seq .. "/001",
    ":60F:" .. mark .. stamp .. "EUR" .. amountText(math.abs(acct.balance)),
  }
  for k = 3 + random(20), 1, -1 do
    local kind, inv = random(100), random(26800)
    local amount, remit
    if kind < 60 then
      -- customers pay in invoice order, leaving some out; now and then one pays twice
      mark = "C"
      if inv < INVOICES then
        inv = cursor
        cursor = cursor + 1 + random(2)
        if random(30) == 0 and cursor > 300 then inv = cursor - 1 - random(300) end
      end
      amount = 1000 + random(300000)
      if inv < INVOICES then
        amount = invoiceCents[inv]
        if random(8) == 0 then amount = amount // 2 end
      end
      acct.balance = acct.balance + amount
      remit = "RE 2025-" .. (10000 + inv) .. " KD" .. (random(900) + 100)
      if random(12) == 0 then remit = "Danke fuer die Lieferung" end
    elseif kind < 95 then
      mark = "D"
      amount = 500 + random(400000)
      acct.balance = acct.balance - amount
      remit = "LIEFERANT " .. inv .. " ZAHLUNGSLAUF"
    else
      mark = "RC"
      amount = 1000 + random(20000)
      acct.balance = acct.balance - amount
      remit = "RUECKLASTSCHRIFT " .. inv
    end
    local body = stamp
    if random(2) == 0 then body = body .. stamp:sub(3, 6) end
    if random(400) == 0 then
      body = body .. amountText(amount)
    elseif random(300) == 0 then
      body = body .. string.format("%s%d.%02d", mark, amount // 100, amount % 100)
    else
      body = body .. mark .. amountText(amount)
    end
    lines[#lines + 1] = ":61:" .. body .. "NTRFREF" .. (day * 100 + k) .. "//B" .. random(99999)
    lines[#lines + 1] = ":86:166?00SEPA UEBERWEISUNG?20" .. remit .. "?32KUNDE " .. inv % 700
    if random(40) == 0 then lines[#lines + 1] = ":NS:22" .. random(9999) end
  end
  if acct.balance > 30000000 then
    -- cash pooling: the surplus goes to the group account
    local amount = acct.balance - 10000000
    acct.balance = 10000000
    lines[#lines + 1] = ":61:" .. stamp .. "D" .. amountText(amount) .. "NTRFPOOL//CP" .. day
    lines[#lines + 1] = ":86:835?00CASH POOL?20CASH CONCENTRATION"
  end
  local closing = acct.balance
  if random(50) == 0 then closing = closing + 9000 end
  lines[#lines + 1] = ":62F:" .. (closing < 0 and "D" or "C") .. stamp .. "EUR" .. amountText(math.abs(closing))
  return lines
end

-- we read a statement back; returns its entries when it may be posted
local lastProblem = ""
local function readStatement(acct, lines, stamp)
  local st = { bad = false, problem = "", sum = 0, entries = {} }
  local function fail(reason, problem)
    count(reason)
    st.bad, st.problem = true, problem
  end
  local handlers = {
    ["20"] = function() end,
    ["25"] = function() end,
    ["28C"] = function(body)
      local n = tonumber(body:match("^(%d+)/"))
      if n ~= acct.lastSeq + 1 then count("sequenceGaps") end
      acct.lastSeq = n
    end,
    ["60F"] = function(body)
      st.opening = readBalance(body)
      if not st.opening then st.bad = true end
      if st.opening ~= acct.lastClosing then count("continuityBreaks") end
    end,
    ["61"] = function(body)
      if not body:find("^%d%d%d%d%d%d") then st.bad = true end
      local pos = body:find("^%d%d%d%d", 7) and 11 or 7
      local mark = body:match("^R?[CD]", pos)
      if not mark then return fail("badMarks", "mark") end
      local units, decimals = body:match("^(%d+),(%d?%d?)N", pos + #mark)
      if not units then return fail("badAmounts", "amount") end
      local cents = toCents(units, decimals)
      count("entries")
      if mark == "C" or mark == "RD" then
        st.sum = st.sum + cents
        count("credits")
      else
        st.sum = st.sum - cents
        count("debits")
        cents = -cents
      end
      if #mark == 2 then count("reversals") end
      if body:find("NTRFPOOL", 1, true) then count("sweeps") end
      st.entries[#st.entries + 1] = { cents = cents }
    end,
    ["86"] = function(body)
      local invoice = (body:match("%?20([^?]*)") or ""):match("^RE 2025%-(%d%d%d%d%d)")
      if invoice and #st.entries > 0 then st.entries[#st.entries].invoice = tonumber(invoice) - 10000 end
    end,
    ["62F"] = function(body)
      st.hadClosing = true
      st.closing = readBalance(body)
      if not st.closing then st.bad = true end
    end,
  }
  for _, line in ipairs(lines) do
    local tag, body = line:match("^:([^:]*):(.*)$")
    local handler = handlers[tag]
    if handler then handler(body) else count("foreignTags") end
  end
  acct.lastClosing = st.closing
  if not st.bad and st.opening + st.sum ~= st.closing then
    count("balanceErrors")
    st.bad, st.problem = true, "balance off by " .. grouped(st.closing - st.opening - st.sum)
  end
  if st.bad or not st.hadClosing then
    count("unreadable")
    lastProblem = "STMT" .. acct.number .. stamp .. " " .. st.problem
    return nil
  end
  return st
end

local checksum = 0
for day = 0, 364 do
  if (day + 2) % 7 < 5 then
    local stamp = dateCode(day)
    for a, acct in ipairs(accounts) do
      acct.number = a
      if random(10) >= 2 then
        local lines = writeStatement(acct, day, stamp)
        if random(100) ~= 0 then
          count("statements")
          local st = readStatement(acct, lines, stamp)
          if st then
            -- posted: totals per account, customer payments against the open invoices
            count("posted")
            acct.closing = st.closing
            for _, entry in ipairs(st.entries) do
              local cents, inv = entry.cents, entry.invoice
              if cents > 0 then acct.credit = acct.credit + cents else acct.debit = acct.debit - cents end
              checksum = (checksum * 31 + math.fmod(cents, 9973) + 9973) % 1000003
              if cents > 0 and inv and inv < INVOICES then
                if cents == openCents[inv] then
                  count("paidInFull")
                elseif cents < openCents[inv] then
                  count("paidInPart")
                else
                  count("overpaid")
                end
                openCents[inv] = openCents[inv] - cents
              elseif cents > 0 then
                count("noReference")
              end
            end
          end
        end
      end
    end
  end
end

local summary = {}
for _, acct in ipairs(accounts) do
  summary[#summary + 1] = string.format("%s +%s -%s = %s\n", acct.iban, grouped(acct.credit), grouped(acct.debit),
    grouped(acct.closing))
end

for _, name in ipairs({ "statements", "entries", "credits", "debits", "reversals", "sweeps", "unreadable",
  "badAmounts", "badMarks", "balanceErrors", "sequenceGaps", "continuityBreaks", "foreignTags", "posted",
  "paidInFull", "paidInPart", "overpaid", "noReference" }) do
  print(name .. " = " .. stats[name])
end
local function column(name)
  local out = {}
  for i, acct in ipairs(accounts) do out[i] = acct[name] end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("creditCents = " .. column("credit"))
print("debitCents = " .. column("debit"))
print("closingCents = " .. column("closing"))
print('lastProblem = "' .. lastProblem .. '"')
print('summary = "' .. table.concat(summary) .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
