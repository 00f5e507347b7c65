-- Invoices printed as plain text documents: letterhead, customer, one row per item with the description word-wrapped to its column, amounts with thousands separators right-aligned, net, discount, VAT by rate, the total and a payment footer; the length of all documents, the wrapped rows, the longest line and a checksum over the customer and total lines are kept.

local descriptions = {
  "Ballpoint pen, blue",
  "Copy paper A4, 80 g/m2, 500 sheets per ream",
  "Lever arch file, 80 mm spine, assorted colours",
  "Stapler",
  "Staples 24/6, box of 1000",
  "Desk organiser with three drawers and pen tray",
  "Whiteboard markers, set of four, chisel tip",
  "Laser toner cartridge, black, high capacity",
  "USB flash drive 64 GB",
  "Wireless keyboard and mouse set, German layout",
  "Monitor arm",
  "Ergonomic office chair with adjustable lumbar support",
  "Printer service call, per hour",
  "Installation and configuration of workstations",
  "Shipping and handling",
  "Cable management kit",
  "Multifunctionprintermaintenancekit, replacement",
  "Envelopes C5, self-seal, with window, pack of 500",
  -- the articles from here on are taxed at the reduced rate
  "Coffee beans, 1 kg",
  "Mineral water, crate of 12 bottles",
  "Accounting handbook, 12th edition",
  "Tax law commentary, loose-leaf, with supplement",
  "Biscuits assortment",
  "Daily newspaper subscription, monthly",
}
local firstReduced = 19
local printable = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"

local customers = {"Mueller Bau GmbH", "Stadtwerke Nordhafen Energie", "Hansen & Soehne KG", "Baeckerei Korn",
  "Logistik Partner GmbH", "A. Schulz", "Buero Express GmbH & Co KG", "Dr. Petersen Steuerberatung",
  "Kita Sonnenschein e.V.", "Autohaus Lindemann"}
local streets = {"Main Street", "High Road", "Station Lane", "Mill Way", "Church Street", "Park Avenue",
  "Harbour Road", "Oak Close"}
local cities = {"20095 Hamburg", "24103 Kiel", "23552 Luebeck", "25813 Husum", "21335 Lueneburg"}
local terms = {
  "Payment terms: 30 days net, no discount.",
  "Payment terms: 14 days less 2% discount, 30 days net.",
  "Payment terms: due on receipt.",
  "The amount will be collected by direct debit from your account in five days.",
}
local sizes = "SMLX"

local seed = 4711

-- the next number of the sequence, from 0 to n - 1
local function draw(n)
  seed = (seed * 75 + 74) % 65537
  return seed % n
end

-- cents as 1,234,567.89, with a minus sign in front when negative
local function money(cents)
  local a = math.abs(cents)
  local s, k = string.format("%d.%02d", a // 100, a % 100), nil
  repeat s, k = s:gsub("^(%d+)(%d%d%d)", "%1,%2") until k == 0
  return cents < 0 and "-" .. s or s
end

-- how many characters of the text go on a row of the width: up to the last blank that fits,
-- or the whole width when the first word is longer than that
local function breakAt(text, width)
  if #text <= width then return #text end
  local blank = text:sub(1, width + 1):match("^.*() ")
  return blank and blank - 1 or width
end

-- the text cut into rows of at most width characters
local function wrap(text, width)
  local rows = {}
  while #text > 0 do
    local cut = breakAt(text, width)
    rows[#rows + 1] = text:sub(1, cut)
    text = text:sub(cut + 1):match("^%s*(.*)$")
  end
  return rows
end

local documentLines, longestLine, widestLine, wrappedLines = 0, 0, "", 0
local lines

-- a line of the document being printed, without its trailing blanks
local function addLine(line)
  line = line:match("^(.*%S)") or ""
  documentLines = documentLines + 1
  if #line > longestLine then
    longestLine, widestLine = #line, line
  end
  lines[#lines + 1] = line
end

-- a wrapped text: the first row as given, the others after the indent
local function addWrapped(rows, indent)
  for i = 2, #rows do addLine(indent .. rows[i]) end
  wrappedLines = wrappedLines + #rows - 1
end

-- a row of the totals block: the label and the amount at the right edge of the item rows
local function totalRow(label, cents)
  return string.format("%40s%-22.22s%14s", "", label, money(cents))
end

local checksum = 0

local function addToChecksum(line)
  for i = 1, #line do checksum = (checksum * 31 + line:byte(i)) % 999983 end
end

local heading = string.format("%3s %-10s %-28s %5s %11s %14s", "Pos", "Article", "Description", "Qty", "Unit price",
  "Amount")
local rule = string.rep("-", #heading)

local n = 4000
local invoices, items, discounted, totalLength = 0, 0, 0, 0
local grandNet, grandVat, grandTotal = 0.0, 0.0, 0.0
local largest, largestInvoice = -1, ""
local document = ""
for i = 1, n do
  invoices = invoices + 1
  local number = string.format("INV-2025-%06d", i)
  local c = draw(40)
  local customerNo = string.format("C%05d", 10000 + c * 37)
  local month = 1 + draw(12)
  local issued = string.format("2025-%02d-%02d", month, 1 + draw(28))
  lines = {}
  addLine(string.format("%-56s%20s", "Nordhafen Office Supply GmbH", "INVOICE"))
  addLine(string.format("%-56s%20s", "Harbour Road 12, 20457 Nordhafen", "No. " .. number))
  addLine(string.format("%-56s%20s", "VAT ID DE 123 456 789", "Date " .. issued))
  addLine("")
  local line = string.format("Bill to: %s %s, %s %d, %s", customerNo, customers[c % 10 + 1], streets[c % 8 + 1], 1 + c,
    cities[c // 8 + 1])
  addLine(line)
  addToChecksum(line)
  addLine("")
  addLine(heading)
  addLine(rule)

  -- the items: the first row carries the figures, the rest of a long description follows on rows of its own
  local netStandard, netReduced = 0, 0
  for k = 1, 1 + draw(8) do
    items = items + 1
    local d = draw(24) + 1
    local quantity = 1 + draw(24)
    local price = 95 + draw(30000)
    if draw(50) == 0 then price = price * 8 end
    local article = (d - 1) * 100 + draw(100)
    local size = 1 + draw(4)
    local code = string.format("A%04d-%s", article, sizes:sub(size, size))
    local text = descriptions[d]
    if draw(7) == 0 then text = text .. " (back order, delivered separately)" end
    local amount = quantity * price
    if d < firstReduced then netStandard = netStandard + amount else netReduced = netReduced + amount end
    local rows = wrap(text, 28)
    addLine(string.format("%3d %-10s %-28s %5d %11s %14s", k, code, rows[1], quantity, money(price), money(amount)))
    addWrapped(rows, string.rep(" ", 15))
  end

  -- totals: 2% discount from 5,000.00 on, 3% from 20,000.00, VAT on the discounted net of each rate
  local net = netStandard + netReduced
  local pct = net >= 2000000 and 3 or net >= 500000 and 2 or 0
  local baseStandard = netStandard - (netStandard * pct + 50) // 100
  local baseReduced = netReduced - (netReduced * pct + 50) // 100
  local vatStandard = (baseStandard * 19 + 50) // 100
  local vatReduced = (baseReduced * 7 + 50) // 100
  local total = baseStandard + baseReduced + vatStandard + vatReduced
  addLine(rule)
  addLine(totalRow("Net amount", net))
  if pct > 0 then
    discounted = discounted + 1
    addLine(totalRow("Discount " .. pct .. "%", baseStandard + baseReduced - net))
  end
  if baseStandard > 0 then addLine(totalRow("VAT 19% of " .. money(baseStandard), vatStandard)) end
  if baseReduced > 0 then addLine(totalRow("VAT 7% of " .. money(baseReduced), vatReduced)) end
  line = totalRow("Total EUR", total)
  addLine(line)
  addToChecksum(line)
  addLine(rule)

  addLine("")
  local rows = wrap("Please quote " .. number .. " and customer no. " .. customerNo .. " with your payment. "
    .. terms[draw(4) + 1], 76)
  addLine(rows[1])
  addWrapped(rows, "")
  addLine("Bank: Nordhafen Sparkasse, IBAN DE44 2005 0550 1234 5678 90, BIC NOLADE21XXX")
  addLine("Thank you for your order.")

  lines[#lines + 1] = ""
  document = table.concat(lines, "\n")
  totalLength = totalLength + #document
  grandNet = grandNet + (baseStandard + baseReduced) / 100
  grandVat = grandVat + (vatStandard + vatReduced) / 100
  grandTotal = grandTotal + total / 100
  if total > largest then
    largest, largestInvoice = total, number .. " " .. money(total)
  end
end

local function q(s) return '"' .. s .. '"' end
local quoted = {}
for i, text in ipairs(descriptions) do quoted[i] = q(text) end
print("descriptions = [" .. table.concat(quoted, ", ") .. "]")
print("printable = " .. q(printable))
print("seed = " .. seed)
print("invoices = " .. invoices)
print("items = " .. items)
print("wrappedLines = " .. wrappedLines)
print("documentLines = " .. documentLines)
print("totalLength = " .. totalLength)
print("longestLine = " .. longestLine)
print("widestLine = " .. q(widestLine))
print("checksum = " .. checksum)
print("discounted = " .. discounted)
print(string.format("grandNet = %.15g", grandNet))
print(string.format("grandVat = %.15g", grandVat))
print(string.format("grandTotal = %.15g", grandTotal))
print("largestInvoice = " .. q(largestInvoice))
print("document = " .. q(document))
