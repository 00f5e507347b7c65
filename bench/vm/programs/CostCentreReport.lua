-- Month-end cost-centre report: a year of expense postings (60 cost centres in six departments, 25 cost
-- accounts) is printed at every month end as a year-to-date report against budget, in whole units:
-- one line per account with the month, year to date, budget, variance and variance percent, totals per
-- centre and department, pages of 56 lines with a centred title, page numbers and column headings.
-- Lines are built piece by piece with padding and alignment; small routines keep the page and line
-- counters and pass each full page to the printer (here: a checksum of its characters).

local seed = 2718
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local MONTHS = { "January", "February", "March", "April", "May", "June", "July", "August", "September",
  "October", "November", "December" }
local DEPARTMENTS = { "Management", "Sales", "Production", "Logistics", "Research", "Administration" }
local ACCOUNTS = { "Wages and salaries", "Social security contributions", "Pension provisions",
  "Rent and lease", "Energy", "Water and waste disposal", "Cleaning", "Repairs and maintenance",
  "Insurance", "Vehicle costs", "Travel expenses domestic", "Travel expenses foreign", "Entertainment",
  "Advertising", "Postage", "Telephone and internet", "Office supplies", "Books and subscriptions",
  "Training and further education", "Legal and consulting fees", "Audit and accounting",
  "Software licences", "Hardware under threshold", "Bank charges", "Sundry expenses" }
local WIDTH, PAGE_LINES = 85, 56
local company = "Nordhafen Maschinenbau GmbH"

local reports, pages, lines, accountLines, overBudget, underBudget, truncatedNames, checksum =
  0, 0, 0, 0, 0, 0, 0, 0
local firstPage, lastPage = "", ""
local runMonth, pageNo = 0, 0
local page = {}

local function fit(s, width)
  if #s > width then
    truncatedNames = truncatedNames + 1
    return s:sub(1, width - 1) .. "."
  end
  return s .. string.rep(" ", width - #s)
end

local function center(s, width)
  local left = (width - #s) // 2
  return string.rep(" ", left) .. s .. string.rep(" ", width - #s - left)
end

-- Whole units with thousands separators.
local function units(n)
  local s = tostring(math.abs(n))
  local k
  repeat s, k = s:gsub("^(%d+)(%d%d%d)", "%1,%2") until k == 0
  return n < 0 and "-" .. s or s
end

-- Variance in tenths of a percent of the budget, with its sign; a mark when more than 10% over.
local function percent(variance, budget)
  if budget == 0 then return "    n/a " end
  local sign = variance < 0 and "-" or "+"
  local tenths = math.abs(variance) * 1000 // budget
  local mark = " "
  if tenths > 100 then
    if sign == "+" then
      overBudget = overBudget + 1
      mark = "*"
    else
      underBudget = underBudget + 1
    end
  end
  return string.format("%7s%s", string.format("%s%d.%d%%", sign, tenths // 10, tenths % 10), mark)
end

-- The printer takes the page; we keep a checksum of its characters.
local function flushPage()
  local text = table.concat(page, "\n") .. "\n"
  for i = 1, #text do checksum = (checksum * 31 + text:byte(i)) % 1000003 end
  if runMonth == 12 and pageNo == 1 then firstPage = text end
  lastPage = text
  pages = pages + 1
  page = {}
end

local function emit(line)
  if #page == 0 then
    pageNo = pageNo + 1
    local right = "Page " .. pageNo
    page[1] = center(company, WIDTH)
    page[2] = fit("Cost centres, year to date " .. MONTHS[runMonth] .. " 2025", WIDTH - #right) .. right
    page[3] = string.format("Acct %-24s %10s %11s %11s %11s %7s", "Account", "Month", "YTD", "Budget",
      "Variance", "Var%")
    page[4] = string.rep("-", WIDTH)
  end
  page[#page + 1] = line
  lines = lines + 1
  if #page == PAGE_LINES + 4 then flushPage() end
end

local function amountLine(code, name, month, ytd, budget)
  return string.format("%-4s %s %10s %11s %11s %11s %s", code, fit(name, 24), units(month), units(ytd),
    units(budget), units(ytd - budget), percent(ytd - budget, budget))
end

local function totalLine(label, month, ytd, budget)
  return string.format("%-30s%10s %11s %11s %11s", label, units(month), units(ytd), units(budget),
    units(ytd - budget))
end

-- which centre books on which account, and the year's budget in whole units
local used, yearBudget, cents = {}, {}, {}
for c = 1, 60 do
  used[c], yearBudget[c], cents[c] = {}, {}, {}
  for a = 1, 25 do
    used[c][a] = ((c - 1) * 7 + (a - 1) * 3) % 5 ~= 0 or a <= 2
    if a <= 2 then yearBudget[c][a] = 25000 + random(12000)
    elseif used[c][a] then yearBudget[c][a] = 8000 + random(9000) end
    cents[c][a] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
  end
end
-- the year's postings in cents by centre, account and month
for _ = 1, 120000 do
  local c = random(60) + 1
  local a = random(25) + 1
  if not used[c][a] then a = random(2) + 1 end
  local m = random(12) + 1
  local byMonth = cents[c][a]
  byMonth[m] = byMonth[m] + 1000 + random(29000)
end

for month = 1, 12 do
  runMonth = month
  reports = reports + 1
  pageNo = 0
  local gMonth, gYtd, gBudget = 0, 0, 0
  for d = 1, 6 do
    emit("")
    emit("Department " .. d .. "  " .. DEPARTMENTS[d])
    local dMonth, dYtd, dBudget = 0, 0, 0
    for c = (d - 1) * 10 + 1, d * 10 do
      local centreCode = 1000 * d + 100 + (c - 1) * 10
      emit("")
      emit("  Cost centre " .. centreCode .. " " .. DEPARTMENTS[d] .. " " .. ((c - 1) % 10 + 1))
      local cMonth, cYtd, cBudget = 0, 0, 0
      for a = 1, 25 do
        if used[c][a] then
          local byMonth = cents[c][a]
          local ytd = 0
          for m = 1, month do ytd = ytd + byMonth[m] end
          ytd = (ytd + 50) // 100
          local thisMonth = (byMonth[month] + 50) // 100
          local budget = yearBudget[c][a] * month // 12
          emit(amountLine(tostring(3990 + a * 10), ACCOUNTS[a], thisMonth, ytd, budget))
          accountLines = accountLines + 1
          cMonth, cYtd, cBudget = cMonth + thisMonth, cYtd + ytd, cBudget + budget
        end
      end
      emit(string.rep(" ", 30) .. string.rep("-", 55))
      emit(amountLine("", "Total " .. centreCode, cMonth, cYtd, cBudget))
      dMonth, dYtd, dBudget = dMonth + cMonth, dYtd + cYtd, dBudget + cBudget
    end
    emit(string.rep(" ", 30) .. string.rep("=", 55))
    emit(totalLine("     Department " .. d, dMonth, dYtd, dBudget))
    gMonth, gYtd, gBudget = gMonth + dMonth, gYtd + dYtd, gBudget + dBudget
  end
  emit("")
  emit(totalLine("     Company total", gMonth, gYtd, gBudget))
  if #page > 0 then flushPage() end
end

print("reports = " .. reports)
print("pages = " .. pages)
print("lines = " .. lines)
print("accountLines = " .. accountLines)
print("overBudget = " .. overBudget)
print("underBudget = " .. underBudget)
print("truncatedNames = " .. truncatedNames)
print("checksum = " .. checksum)
print('firstPage = "' .. firstPage .. '"')
print('lastPage = "' .. lastPage .. '"')
print("seed = " .. seed)
print('company = "' .. company .. '"')
print("runMonth = " .. runMonth)
print("pageNo = " .. pageNo)
print("linesOnPage = " .. #page)
print('page = "' .. table.concat(page, "\n") .. '"')
