-- General-ledger posting: journals checked against a four-level chart of accounts, posted by month, rolled up to groups and classes, monthly report with thousand separators.

-- cents as -1,234,567.89
local function money(cents)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  local whole = tostring(cents // 100):reverse():gsub("(%d%d%d)", "%1,"):reverse():gsub("^,", "")
  return string.format("%s%s.%02d", sign, whole, cents % 100)
end

local classNames = {"Fixed assets", "Current assets", "Equity", "Liabilities", "Revenue",
  "Materials", "Personnel", "Other expenses"}

-- the chart, in code order: classes 1-8, groups, sub-groups, posting accounts
local chart, byCode = {}, {}
local function addAccount(code, name, parent, level, postable)
  local a = {code = code, name = name, parent = parent, level = level, postable = postable,
    balance = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ytd = 0, rolled = 0}
  chart[#chart + 1] = a
  byCode[code] = a
  return a
end
for c = 1, 8 do
  local cls = addAccount(tostring(c), classNames[c], nil, 1, false)
  for g = 0, 5 do
    local grp = addAccount(cls.code .. g, cls.name .. "/" .. g, cls, 2, false)
    for s = 0, 3 do
      local sub = addAccount(grp.code .. s, grp.name .. "." .. s, grp, 3, false)
      for l = 0, 4 do
        addAccount(sub.code .. l, sub.name .. "." .. l, sub, 4, (c * 7 + g * 5 + s * 3 + l) % 41 ~= 0)
      end
    end
  end
end

-- a posting account under a group: the group's code, a sub-group digit and a leaf digit
local function leaf(group, r)
  return group .. r % 4 .. r // 4 % 5
end

local journalsPosted, journalsRejected, linesPosted, rejectedCents = 0, 0, 0, 0
local unknownLines, summaryLines, blockedLines = 0, 0, 0

-- the journals of a year: each a template of two to four lines that balance
local seed = 7
for j = 0, 59999 do
  seed = (seed * 75 + 74) % 65537
  local r = seed * 13 % 65521
  local total = seed % 20000 + 100
  local vat = total * 19 // 119
  local kind = seed // 3 % 6
  local lines
  if kind == 0 then
    -- sale: receivable against revenue and output tax
    total = total * 3
    vat = total * 19 // 119
    lines = {{leaf("24", r), total}, {leaf("5" .. r % 6, r // 24), vat - total}, {leaf("43", r // 7), -vat}}
  elseif kind == 1 then
    -- purchase: expense and input tax against payable
    lines = {{leaf((6 + r % 3) .. r // 3 % 6, r // 18), total - vat}, {leaf("25", r // 5), vat},
      {leaf("41", r // 11), -total}}
  elseif kind == 2 then
    -- supplier paid from the bank
    lines = {{leaf("41", r), total}, {leaf("22", r // 9), -total}}
  elseif kind == 3 then
    -- customer receipt, less a cash discount
    local discount = total // 50
    lines = {{leaf("22", r), total - discount}, {leaf("53", r // 13), discount}, {leaf("24", r // 6), -total}}
  elseif kind == 4 then
    -- payroll: wages and employer contributions against net pay and the tax office
    local share = total // 4
    lines = {{leaf("7" .. r % 6, r // 6), total}, {leaf("7" .. r // 6 % 6, r // 36), share},
      {leaf("22", r // 10), share - total}, {leaf("44", r // 14), -2 * share}}
  else
    -- depreciation of a fixed asset
    total = total // 4
    lines = {{leaf("8" .. r % 2, r // 2), total}, {leaf("1" .. r // 5 % 6, r // 30), -total}}
  end
  -- keying errors: a summary account, an account of no class, two digits swapped
  if seed % 101 == 0 then lines[2][1] = lines[2][1]:sub(1, 3) end
  if seed % 103 == 7 then lines[1][1] = "9" .. lines[1][1]:sub(2, 4) end
  if seed % 211 == 5 then lines[1][2] = lines[1][2] + 9 end

  -- every line must name a posting account of the chart
  local ok, check = true, 0
  for _, line in ipairs(lines) do
    local a = byCode[line[1]]
    if not a then
      unknownLines = unknownLines + 1
      ok = false
    elseif a.level < 4 then
      summaryLines = summaryLines + 1
      ok = false
    elseif not a.postable then
      blockedLines = blockedLines + 1
      ok = false
    end
    line[3] = a
    check = check + line[2]
  end
  if ok and check == 0 then
    local month = j // 5000 + 1
    for _, line in ipairs(lines) do
      local b = line[3].balance
      b[month] = b[month] + line[2]
    end
    linesPosted = linesPosted + #lines
    journalsPosted = journalsPosted + 1
  else
    journalsRejected = journalsRejected + 1
    rejectedCents = rejectedCents + total
  end
end

-- month by month: year to date per account, rolled up the chart, and a
-- report of the classes and groups
local balancedMonths, reportLines, reportChars, creditMarks, lastReportLine = 0, 0, 0, 0, ""
for m = 1, 12 do
  for _, a in ipairs(chart) do
    a.ytd = a.ytd + a.balance[m]
    a.rolled = a.ytd
  end
  for i = #chart, 2, -1 do
    local a = chart[i]
    if a.parent then a.parent.rolled = a.parent.rolled + a.rolled end
  end
  local check = 0
  local out = {string.format("Ledger to month %02d", m)}
  for _, a in ipairs(chart) do
    if a.level == 1 then check = check + a.rolled end
    if a.level <= 2 then
      local line = string.format("%-4s%-20.20s%16s", a.code, a.name, money(a.rolled))
      if a.rolled < 0 then line = line .. " CR" end
      if a.level == 1 then line = line:upper() end
      out[#out + 1] = line
      reportLines = reportLines + 1
      lastReportLine = line
    end
  end
  if check == 0 then balancedMonths = balancedMonths + 1 end
  local text = table.concat(out, "\n") .. "\n"
  reportChars = reportChars + #text
  creditMarks = creditMarks + select(2, text:gsub(" CR\n", ""))
end

-- the year's figures
local classTotals, biggest = {}, nil
for _, a in ipairs(chart) do
  if a.level == 1 then classTotals[tonumber(a.code)] = a.rolled end
  if a.level == 2 and (not biggest or math.abs(a.rolled) > math.abs(biggest.rolled)) then biggest = a end
end
local profitCents = 0
for c = 5, 8 do profitCents = profitCents - classTotals[c] end

print("accounts = " .. #chart)
print("journalsPosted = " .. journalsPosted)
print("journalsRejected = " .. journalsRejected)
print("linesPosted = " .. linesPosted)
print("rejectedCents = " .. rejectedCents)
print("unknownLines = " .. unknownLines)
print("summaryLines = " .. summaryLines)
print("blockedLines = " .. blockedLines)
print("classTotals = [" .. table.concat(classTotals, ", ") .. "]")
print("profitCents = " .. profitCents)
print("balancedMonths = " .. balancedMonths)
print("reportLines = " .. reportLines)
print("reportChars = " .. reportChars)
print("creditMarks = " .. creditMarks)
print('biggestGroup = "' .. biggest.code .. " " .. biggest.name .. " " .. money(biggest.rolled) .. '"')
print('lastReportLine = "' .. lastReportLine .. '"')
