-- Month-end letters to 3,000 customers merged from four templates (friendly reminder, second reminder
-- with a fee, final notice with interest, thank-you letter for prompt payers), picked by the
-- customer's status code. Placeholders such as {invoice} and {amount} are filled in from a table of
-- fields; a placeholder left over (a template mistyped) is counted. Each paragraph is wrapped at 64
-- columns, words longer than a line standing alone. Gives letters by kind, lines, words, the longest
-- word, the longest letter, a character checksum of all letters as they would go to the printer,
-- and the first final notice as a sample.

local WIDTH, LETTER_DAY = 64, 318
local MONTH_DAYS = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
local STATUS = { "R1", "R2", "FN", "TY" }
local FIRST = { "Anna", "Bernd", "Claudia", "Dieter", "Elke", "Frank", "Gisela", "Hans", "Ingrid", "Jens", "Karin",
  "Lutz" }
local LAST = { "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Wolf", "Neumann", "Schwarz", "Zimmermann", "Braun",
  "Hartmann", "Lange" }
local STREETS = { "Hauptstrasse", "Bahnhofstrasse", "Gartenweg", "Schulstrasse", "Lindenallee" }
local CITIES = { "Berlin", "Bremen", "Kiel", "Leipzig", "Dresden", "Hannover", "Rostock" }
local CLERKS = { "Petra Vogel", "Rainer Haas", "Sabine Engel" }
local COMPANY = "Nordhafen Maschinenbau GmbH"

local TEMPLATES = {
  R1 = "{salutation}\n\nour records show that invoice {invoice} of {invoiceDate} for {amount} EUR, due on {due}, "
    .. "is still open. Perhaps this has escaped your attention in the daily rush of business. We kindly ask you "
    .. "to transfer the amount within the next ten days to our account {iban}, quoting the invoice number.\n\n"
    .. "Should you have paid in the meantime, please disregard this letter.\n\nKind regards\n{clerk}\nAccounts Receivable",
  R2 = "{salutation}\n\ndespite our reminder of {reminded}, invoice {invoice} for {amount} EUR is now {days} days "
    .. "overdue. We have added a reminder fee of {fee} EUR; the total now due is {total} EUR. Please settle the "
    .. "total by {deadline} at the latest.\n\nIf there is a problem with the invoice or with the goods delivered, "
    .. "please call {clerk} on {phone} so that we can find a solution together.\n\nYours sincerely\n{clerk}\n"
    .. "Accounts Receivable",
  FN = "{salutation}\n\nFINAL NOTICE. Invoice {invoice} of {invoiceDate} is {days} days overdue and our "
    .. "reminders have gone unanswered. Unless the total of {total} EUR (including fees of {fee} EUR and interest "
    .. "of {interest} EUR at 9 points above the base rate) reaches our account {iban} by {deadline}, we shall "
    .. "hand the matter to our collection agency without further notice. You can also pay online at "
    .. "https://pay.nordhafen-maschinenbau.example/open-items/{invoice}/customer/{customer}/confirm "
    .. "within the same period. Your credit limit of {limit} EUR has been suspended.\n\n{company}\nCredit Management",
  TY = "{salutation}\n\nthank you for settling invoice {invoice} for {amout} EUR so promptly. As a customer who "
    .. "has paid on time for {years} years you will receive a loyalty discount of {discount}% on your next "
    .. "order. We look forward to our continued cooperation.\n\nWith best wishes\n{clerk}",
}

local seed = 64
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function pick(list)
  return list[random(#list) + 1]
end

-- dd.mm.yyyy of a day of 2025 (0 is 1 January); later days run into 2026
local function dateText(day)
  local y, m = 2025, 1
  while day >= MONTH_DAYS[m] do
    day = day - MONTH_DAYS[m]
    m = m + 1
    if m == 13 then y, m = y + 1, 1 end
  end
  return string.format("%02d.%02d.%d", day + 1, m, y)
end

local function money(cents)
  local units = tostring(cents // 100):reverse():gsub("(%d%d%d)", "%1,"):reverse():gsub("^,", "")
  return string.format("%s.%02d", units, cents % 100)
end

-- a paragraph broken into lines of at most WIDTH characters; a longer word stands alone
local overlongLines = 0
local function wrap(paragraph)
  local lines, line = {}, nil
  for word in paragraph:gmatch("%S+") do
    if line and #line + 1 + #word <= WIDTH then
      line = line .. " " .. word
    else
      lines[#lines + 1] = line
      line = word
    end
  end
  lines[#lines + 1] = line or ""
  for _, l in ipairs(lines) do
    if #l > WIDTH then overlongLines = overlongLines + 1 end
  end
  return table.concat(lines, "\n")
end

local letters, lines, words, unresolved, longestLetter = 0, 0, 0, 0, 0
local byKind = { 0, 0, 0, 0 }
local longestWord, sample = "", ""
local checksum = 0

for c = 0, 2999 do
  local kind = random(10)
  if kind < 4 then kind = 1 elseif kind < 6 then kind = 2 elseif kind < 7 then kind = 3 else kind = 4 end
  local status = STATUS[kind]
  local first, last = pick(FIRST), pick(LAST)
  local title = ({ M = "Dear Mr " .. last .. ",", F = "Dear Ms " .. last .. ",", D = "Dear Dr " .. last .. ",",
    C = "Dear Sir or Madam," })[pick({ "M", "F", "C", "D" })]
  local invoiceDay = 150 + random(130)
  local due = invoiceDay + 30
  local days = LETTER_DAY - due
  local cents = 1500 + random(2500000)
  local fee = status == "FN" and 1500 or 500
  local interest = cents * days // 365 * 1262 // 10000

  local fields = { salutation = title }
  fields.invoice = "RE-2025-" .. tostring(100000 + c * 7 + random(7)):sub(2, 6)
  fields.invoiceDate = dateText(invoiceDay)
  fields.amount = money(cents)
  fields.due = dateText(due)
  fields.days = tostring(days)
  fields.fee = money(fee)
  fields.interest = money(interest)
  fields.total = money(cents + fee + interest)
  fields.reminded = dateText(LETTER_DAY - 14)
  fields.deadline = dateText(LETTER_DAY + 10)
  fields.iban = "DE89 3704 0044 0532 0130 00"
  fields.clerk = CLERKS[c % 3 + 1]
  fields.phone = "+49 40 5550 " .. (200 + c % 3)
  fields.customer = "K" .. (20000 + c)
  fields.limit = money((random(40) + 1) * 500000)
  fields.company = COMPANY
  fields.years = tostring(2 + random(20))
  fields.discount = tostring(2 + random(4))
  local text = TEMPLATES[status]:gsub("{(%w+)}", fields)
  if text:find("{", 1, true) then unresolved = unresolved + 1 end

  -- the address block, then the body paragraph by paragraph
  local street = pick(STREETS)
  local number = 1 + random(120)
  local zip = 10000 + random(89999)
  local parts = {
    COMPANY .. ", Kaistrasse 12, 20457 Hamburg\n\n",
    string.format("%s %s\n%s %d\n%d %s\n\n", first, last, street, number, zip, pick(CITIES)),
    "Hamburg, " .. dateText(LETTER_DAY) .. "\n\n",
  }
  for paragraph in (text .. "\n"):gmatch("(.-)\n") do parts[#parts + 1] = wrap(paragraph) .. "\n" end
  local letter = table.concat(parts)

  -- counted and checksummed as the printer gets it
  letters = letters + 1
  byKind[kind] = byKind[kind] + 1
  for i = 1, #letter do checksum = (checksum * 31 + letter:byte(i)) % 1000003 end
  for word in letter:gmatch("[^ \n]+") do
    words = words + 1
    if #word > #longestWord then longestWord = word end
  end
  local _, n = letter:gsub("\n", "")
  lines = lines + n
  longestLetter = math.max(longestLetter, n)
  if status == "FN" and sample == "" then sample = letter end
end

print("letters = " .. letters)
print("lines = " .. lines)
print("words = " .. words)
print("unresolved = " .. unresolved)
print("overlongLines = " .. overlongLines)
print("longestLetter = " .. longestLetter)
print("byKind = [" .. table.concat(byKind, ", ") .. "]")
print('longestWord = "' .. longestWord .. '"')
print('sample = "' .. sample .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
