-- Sales tax and discount rules applied to generated invoice lines.

local seed = 20250101

-- Park-Miller minimal standard generator (Schrage's method, as the 32-bit original)
local function nextRandom(range)
  local hi, lo = seed // 127773, seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed % range
end

-- money to whole cents, halves away from zero
local function round2(x)
  if x < 0 then return -round2(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

local function cents(x)
  if x < 0 then return -math.floor(-x * 100 + 0.5) end
  return math.floor(x * 100 + 0.5)
end

local generalCodes = 0

-- "FOOD-117" -> "FOOD"; old codes without a dash are general goods
local function categoryOf(productCode)
  local category = productCode:match("^(.-)%-")
  if not category then
    generalCodes = generalCodes + 1
    return "GENERAL"
  end
  return category
end

local typeIndex = {RETAIL = 1, TRADE = 2, CHARITY = 3, GOVT = 4, STAFF = 5}

-- volume tiers first, then what the customer type adds or overrides; never above 20%
local function discountRate(qty, customerType, amount)
  local rate = 0.0
  if qty >= 100 then rate = 0.10
  elseif qty >= 50 then rate = 0.07
  elseif qty >= 20 then rate = 0.04
  elseif qty >= 10 then rate = 0.02
  end
  if customerType == "TRADE" then
    rate = rate + 0.05
  elseif customerType == "STAFF" then
    if rate < 0.15 then rate = 0.15 end
  elseif customerType == "CHARITY" then
    rate = rate + 0.03
  elseif customerType == "GOVT" then
    if amount < 1000.0 then rate = 0.0 end
  end
  return math.min(rate, 0.2)
end

-- S standard, R reduced, SR super-reduced, Z zero-rated, E exempt, X export, RC reverse charge
local function taxCode(category, country, customerType)
  if category == "EXPORT" or country == "US" or country == "CH" then return "X" end
  if customerType == "CHARITY" and (category == "FOOD" or category == "BOOK" or category == "MEDICINE") then
    return "E"
  end
  if category == "SERVICE" and customerType == "TRADE" and country ~= "DE" then return "RC" end
  if category == "FOOD" or category == "BOOK" then
    return country == "GB" and "Z" or "R"
  end
  if category == "MEDICINE" then
    if country == "GB" then return "Z" end
    if country == "FR" then return "SR" end
    return "R"
  end
  return "S"
end

local standardRate = {DE = 0.19, NL = 0.21}
local reducedRate = {DE = 0.07, FR = 0.055, AT = 0.1, NL = 0.09}

local function rateFor(code, country)
  if code == "S" then return standardRate[country] or 0.2 end
  if code == "R" then return reducedRate[country] or 0.05 end
  if code == "SR" then return 0.021 end
  return 0.0
end

local codeOrder = {"S", "R", "SR", "Z", "E", "X", "RC"}
local byCode = {}
for _, code in ipairs(codeOrder) do byCode[code] = {lines = 0, net = 0.0, tax = 0.0} end

local lines, exemptLines, reverseChargeLines, checksum = 0, 0, 0, 0
local largestLine, largestLineText = 0.0, ""
local codePosition = {}
for i, code in ipairs(codeOrder) do codePosition[code] = i - 1 end

-- books one line into the totals by tax code; returns the line total
local function postLine(invoiceNo, lineNo, productCode, code, net, tax)
  local total = net + tax
  local bucket = byCode[code]
  bucket.lines = bucket.lines + 1
  bucket.net = bucket.net + net
  bucket.tax = bucket.tax + tax
  if code == "E" then exemptLines = exemptLines + 1 end
  if code == "RC" then reverseChargeLines = reverseChargeLines + 1 end
  if total > largestLine then
    largestLine = total
    largestLineText = invoiceNo .. "/" .. lineNo .. " " .. productCode .. " " .. code
  end
  checksum = (checksum * 31 + math.abs(cents(total)) + codePosition[code]) % 1000003
  lines = lines + 1
  return total
end

local categories = {"FOOD", "BOOK", "SERVICE", "ALCOHOL", "EXPORT", "MEDICINE", "TOBACCO", "CLOTHING", "FOOD"}
local products = {}
for i = 0, 79 do
  local code
  if i % 17 == 16 then
    code = "MISC" .. i
  else
    code = categories[i % 9 + 1] .. "-" .. (100 + i * 13 % 900)
  end
  products[i] = {code = code, price = (i * 7919 % 12000 + 49) / 100}
end

-- customer master as imported: types typed by hand, some in lower case with trailing blanks
local typeNames = {"RETAIL", "TRADE", "trade  ", "CHARITY", "GOVT", "Staff ", "RETAIL"}
local countryNames = {"DE", "DE", "FR", "GB", "AT", "NL", "US", "CH", "DE"}
local customers = {}
for i = 0, 49 do
  customers[i] = {type = typeNames[i * 3 % 7 + 1], country = countryNames[i * 5 % 9 + 1]}
end

local invoices, returnLines, approvalInvoices = 0, 0, 0
local netTotal, discountTotal, taxTotal, grossTotal = 0.0, 0.0, 0.0, 0.0
local salesByType = {0.0, 0.0, 0.0, 0.0, 0.0}
local largestInvoice, largestInvoiceNo = 0.0, 0

for inv = 1, 30000 do
  local customer = customers[nextRandom(50)]
  local ctype = customer.type:gsub("%s+$", ""):upper()
  local country = customer.country
  local invNet, invTax = 0.0, 0.0
  for line = 1, 1 + nextRandom(12) do
    local product = products[nextRandom(80)]
    local t = nextRandom(100)
    local qty
    if t < 60 then qty = 1 + t % 5
    elseif t < 90 then qty = 5 + nextRandom(30)
    else qty = 20 + nextRandom(150)
    end
    if nextRandom(50) == 0 then
      qty = -qty
      returnLines = returnLines + 1
    end
    local price = product.price
    if ctype == "TRADE" and price > 50.0 then price = round2(price * 0.97) end
    local category = categoryOf(product.code)
    local gross = round2(qty * price)
    local discount = round2(gross * discountRate(qty, ctype, gross))
    local net = gross - discount
    local code = taxCode(category, country, ctype)
    local tax = round2(net * rateFor(code, country))
    postLine(inv, line, product.code, code, net, tax)
    invNet = invNet + net
    invTax = invTax + tax
    discountTotal = discountTotal + discount
  end
  local invTotal = round2(invNet + invTax)
  if invTotal > largestInvoice then
    largestInvoice, largestInvoiceNo = invTotal, inv
  end
  if invTotal > 10000.0 then approvalInvoices = approvalInvoices + 1 end
  local ti = typeIndex[ctype] or 1
  salesByType[ti] = salesByType[ti] + invTotal
  netTotal = netTotal + invNet
  taxTotal = taxTotal + invTax
  grossTotal = grossTotal + invTotal
  invoices = invoices + 1
end

local function g(x) return string.format("%.15g", x) end
local function list(field, fmt)
  local out = {}
  for i, code in ipairs(codeOrder) do out[i] = fmt(byCode[code][field]) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function floats(t)
  local out = {}
  for i, x in ipairs(t) do out[i] = g(x) end
  return "[" .. table.concat(out, ", ") .. "]"
end

print("invoices = " .. invoices)
print("lines = " .. lines)
print("returnLines = " .. returnLines)
print("exemptLines = " .. exemptLines)
print("reverseChargeLines = " .. reverseChargeLines)
print("generalCodes = " .. generalCodes)
print("approvalInvoices = " .. approvalInvoices)
print("netTotal = " .. g(netTotal))
print("discountTotal = " .. g(discountTotal))
print("taxTotal = " .. g(taxTotal))
print("grossTotal = " .. g(grossTotal))
print("linesByCode = " .. list("lines", tostring))
print("netByCode = " .. list("net", g))
print("taxByCode = " .. list("tax", g))
print("salesByType = " .. floats(salesByType))
print("largestLine = " .. g(largestLine))
print('largestLineText = "' .. largestLineText .. '"')
print("largestInvoice = " .. g(largestInvoice))
print("largestInvoiceNo = " .. largestInvoiceNo)
print("checksum = " .. checksum)
print("seed = " .. seed)
