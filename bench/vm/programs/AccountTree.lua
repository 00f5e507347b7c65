-- Chart-of-accounts rollup: a chart of 3,000 accounts grown class by class from a parent
-- index, postings from debit to credit leaf accounts, balances rolled up the tree by
-- recursion, every parent checked against the sum of its children, and a report of the
-- classes and their groups.

local MAX_ACCOUNTS = 3000

local seed = 4711
-- the next number of the posting generator, from 0 to range - 1
local function random(range)
  seed = (seed * 2000 + 11) % 1000003
  return seed % range
end

-- cents as 1234.56 Dr or 1234.56 Cr
local function money(cents)
  local side = cents > 0 and " Dr" or cents < 0 and " Cr" or "   "
  cents = math.abs(cents)
  return string.format("%14s", string.format("%d.%02d", cents // 100, cents % 100)) .. side
end

-- the chart: eight classes, then every account in turn gets its sub-accounts,
-- numbered after their parent's number, until the chart is full
local parent, code = {}, {}
for c = 1, 8 do code[c] = tostring(c) end
local n, i = 8, 1
while i <= n and n < MAX_ACCOUNTS do
  local kids = parent[i] and random(6) or 4 + random(5)
  for k = 1, kids do
    if n == MAX_ACCOUNTS then break end
    n = n + 1
    parent[n] = i
    code[n] = string.format("%s%02d", code[i], k)
  end
  i = i + 1
end
local accounts = n

-- first child and next sibling from the parent index, children in number order
local firstChild, nextSibling = {}, {}
for a = accounts, 1, -1 do
  local p = parent[a]
  if p then
    nextSibling[a] = firstChild[p]
    firstChild[p] = a
  end
end

local depth, levelCounts, deepest = {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0
-- records the level of an account and of everything below it
local function setDepth(account, level)
  depth[account] = level
  levelCounts[level] = levelCounts[level] + 1
  if level > deepest then deepest = level end
  local child = firstChild[account]
  while child do
    setDepth(child, level + 1)
    child = nextSibling[child]
  end
end

local leafList = {}
for a = 1, accounts do
  if not parent[a] then setDepth(a, 1) end
  if not firstChild[a] then leafList[#leafList + 1] = a end
end
local leaves = #leafList

local balance = {}
local rollupCalls = 0
-- the balance of an account: a leaf keeps what was posted to it, a parent the sum
-- of its children
local function rollup(account)
  rollupCalls = rollupCalls + 1
  local child = firstChild[account]
  if not child then return balance[account] end
  local sum = 0
  while child do
    sum = sum + rollup(child)
    child = nextSibling[child]
  end
  balance[account] = sum
  return sum
end

local function childrenSum(account)
  local sum, child = 0, firstChild[account]
  while child do
    sum = sum + balance[child]
    child = nextSibling[child]
  end
  return sum
end

local postings, samePosting, turnover = 0, 0, 0.0
local debitAccounts, creditAccounts, mismatches, unbalancedRounds = 0, 0, 0, 0
local reportChars, largestGroup, report = 0, "", ""
for round = 1, 40 do
  for a = 1, accounts do balance[a] = 0 end
  -- the period's postings: an amount from one leaf account to another
  for _ = 1, 20000 do
    local debit = leafList[random(leaves) + 1]
    local credit = leafList[random(leaves) + 1]
    local amount = 100 + random(250000)
    if debit == credit then
      samePosting = samePosting + 1
    else
      balance[debit] = balance[debit] + amount
      balance[credit] = balance[credit] - amount
      postings = postings + 1
      turnover = turnover + amount / 100
    end
  end

  -- rolled up class by class; the classes together must come to nothing
  local classTotal = 0
  for a = 1, accounts do
    if not parent[a] then classTotal = classTotal + rollup(a) end
  end
  if classTotal ~= 0 then unbalancedRounds = unbalancedRounds + 1 end

  debitAccounts, creditAccounts = 0, 0
  for a = 1, accounts do
    if balance[a] > 0 then debitAccounts = debitAccounts + 1 end
    if balance[a] < 0 then creditAccounts = creditAccounts + 1 end
    if firstChild[a] and balance[a] ~= childrenSum(a) then mismatches = mismatches + 1 end
  end

  -- the classes and their groups, the groups indented
  local lines, largest = {}, nil
  for cls = 1, accounts do
    if not parent[cls] then
      lines[#lines + 1] = string.format("%-8s", code[cls]) .. money(balance[cls])
      local grp = firstChild[cls]
      while grp do
        lines[#lines + 1] = string.format("  %-6s", code[grp]) .. money(balance[grp])
        if not largest or math.abs(balance[grp]) > math.abs(balance[largest]) then largest = grp end
        grp = nextSibling[grp]
      end
    end
  end
  report = table.concat(lines, "\n") .. "\n"
  reportChars = reportChars + #report
  largestGroup = code[largest] .. money(balance[largest])
end

-- account numbers as the chart prints them: from 0, and -1 for none
local function ids(list)
  local out = {}
  for a = 1, MAX_ACCOUNTS do out[a] = (list[a] or 0) - 1 end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function values(list)
  local out = {}
  for a = 1, MAX_ACCOUNTS do out[a] = list[a] or 0 end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("firstChild = " .. ids(firstChild))
print("nextSibling = " .. ids(nextSibling))
print("depth = " .. values(depth))
print("balance = " .. values(balance))
print("accounts = " .. accounts)
print("leaves = " .. leaves)
print("levelCounts = [" .. table.concat(levelCounts, ", ") .. "]")
print("deepest = " .. deepest)
print("seed = " .. seed)
print("postings = " .. postings)
print("samePosting = " .. samePosting)
print(string.format("turnover = %.15g", turnover))
print(string.format("averagePosting = %.15g", turnover / postings))
print("rollupCalls = " .. rollupCalls)
print("debitAccounts = " .. debitAccounts)
print("creditAccounts = " .. creditAccounts)
print("mismatches = " .. mismatches)
print("unbalancedRounds = " .. unbalancedRounds)
print("reportChars = " .. reportChars)
print('largestGroup = "' .. largestGroup .. '"')
print('report = "' .. report .. '"')
