-- Posting control for a group of 40 companies over three years of monthly periods. A day's stream of
-- events enters, checks, approves and posts documents (four eyes; a director's second approval above
-- 10,000.00), and the accountants lock past periods, reopen the last locked one and close whole years.
-- Period locks, closed years and user rights are boolean tables; a document's progress is a set of bits.

local ENTERED, CHECKED, MANAGER, DIRECTOR, POSTED = 1, 2, 4, 8, 16
local NO_RIGHT, LOCKED, SAME_USER, WRONG_STATE, LOCKED_SINCE, YEAR_CLOSED, OPEN_PERIODS, NOTHING =
  1, 2, 3, 4, 5, 6, 7, 8

local seed = 20250101
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local events, entered, checked, approved, posted, abandoned, unlocks, yearCloses = 0, 0, 0, 0, 0, 0, 0, 0
local rejected = { 0, 0, 0, 0, 0, 0, 0, 0 }
local postedAmount, lockedPeriods, checksum = 0, 0, 0
local postedByCompany, lockRejects, firstOpen = {}, {}, {}
local locked, yearClosed, postedGrid = {}, {}, {}
for c = 1, 40 do
  postedByCompany[c], lockRejects[c], firstOpen[c] = 0, 0, 0
  locked[c], yearClosed[c], postedGrid[c] = {}, { false, false, false }, {}
  for p = 0, 35 do
    locked[c][p] = false
    postedGrid[c][p] = 0
  end
end

-- rights by chance; user 0 is the chief accountant and has them all
local rights = {}
for u = 0, 24 do
  rights[u] = {
    enter = random(100) < 80,
    check = random(100) < 60,
    manager = random(100) < 40,
    director = random(100) < 15,
  }
end
rights[0] = { enter = true, check = true, manager = true, director = true }

local docs = {}
local nextDoc = 0
for k = 0, 699999 do
  events = events + 1
  local current = k // 19445
  local r = random(100)
  local u = random(25)
  local right = rights[u]

  if r < 25 then
    -- a new document; most are for this month, some late for last month or older
    if not right.enter then
      rejected[NO_RIGHT] = rejected[NO_RIGHT] + 1
    else
      local c = random(40) + 1
      local b = random(10)
      local p
      if b < 6 then p = current
      elseif b < 9 then p = current - 1
      else p = current - 2 - random(3) end
      if p < 0 then p = 0 end
      if locked[c][p] then
        rejected[LOCKED] = rejected[LOCKED] + 1
        lockRejects[c] = lockRejects[c] + 1
      else
        local slot = nextDoc % 4096
        local old = docs[slot]
        if old and old.flags & POSTED == 0 then abandoned = abandoned + 1 end
        local cents = 100 + random(50000)
        docs[slot] = { company = c, period = p, cents = cents * (1 + random(40)), flags = ENTERED,
                       enteredBy = u, approver = -1 }
        nextDoc = nextDoc + 1
        entered = entered + 1
      end
    end
  elseif r < 91 then
    -- check, approve or post one of the recent documents
    if nextDoc == 0 then
      rejected[WRONG_STATE] = rejected[WRONG_STATE] + 1
    else
      local d = nextDoc - 1 - random(40)
      if d < 0 then d = 0 end
      local doc = docs[d % 4096]
      local f = doc.flags
      local large = doc.cents >= 1000000
      local reason
      if r < 47 then
        if not right.check then reason = NO_RIGHT
        elseif f ~= ENTERED then reason = WRONG_STATE
        elseif u == doc.enteredBy then reason = SAME_USER
        else
          doc.flags = f | CHECKED
          checked = checked + 1
        end
      elseif r < 69 then
        if f & CHECKED == 0 or f & POSTED ~= 0 then reason = WRONG_STATE
        elseif u == doc.enteredBy then reason = SAME_USER
        elseif f & MANAGER == 0 then
          if not right.manager and not right.director then reason = NO_RIGHT
          else
            doc.flags = f | MANAGER
            doc.approver = u
            if not large then approved = approved + 1 end
          end
        elseif not large or f & DIRECTOR ~= 0 then reason = WRONG_STATE
        elseif u == doc.approver then reason = SAME_USER
        elseif not right.director then reason = NO_RIGHT
        else
          doc.flags = f | DIRECTOR
          approved = approved + 1
        end
      else
        local ok = f & MANAGER ~= 0 and f & POSTED == 0 and not (large and f & DIRECTOR == 0)
        if not right.enter then reason = NO_RIGHT
        elseif not ok then reason = WRONG_STATE
        elseif locked[doc.company][doc.period] then reason = LOCKED_SINCE
        else
          doc.flags = f | POSTED
          local c = doc.company
          posted = posted + 1
          postedAmount = postedAmount + doc.cents // 100
          postedByCompany[c] = postedByCompany[c] + 1
          postedGrid[c][doc.period] = postedGrid[c][doc.period] + doc.cents
        end
      end
      if reason then rejected[reason] = rejected[reason] + 1 end
    end
  elseif r < 97 then
    -- lock the oldest open period; last month stays open for late invoices
    local c = random(40) + 1
    local p = firstOpen[c]
    if p >= current - 1 then
      rejected[NOTHING] = rejected[NOTHING] + 1
    else
      locked[c][p] = true
      firstOpen[c] = p + 1
    end
  elseif r < 99 then
    -- reopen the last locked period, unless its year is closed
    if not right.director then
      rejected[NO_RIGHT] = rejected[NO_RIGHT] + 1
    else
      local c = random(40) + 1
      local p = firstOpen[c] - 1
      if p < 0 then rejected[NOTHING] = rejected[NOTHING] + 1
      elseif yearClosed[c][p // 12 + 1] then rejected[YEAR_CLOSED] = rejected[YEAR_CLOSED] + 1
      else
        locked[c][p] = false
        firstOpen[c] = p
        unlocks = unlocks + 1
      end
    end
  else
    -- close the first open year once all its twelve periods are locked
    if not right.director then
      rejected[NO_RIGHT] = rejected[NO_RIGHT] + 1
    else
      local c = random(40) + 1
      local y = 1
      while y <= 3 and yearClosed[c][y] do y = y + 1 end
      if y > 3 then
        rejected[NOTHING] = rejected[NOTHING] + 1
      else
        local ok = true
        for p = (y - 1) * 12, y * 12 - 1 do
          if not locked[c][p] then ok = false; break end
        end
        if ok then
          yearClosed[c][y] = true
          yearCloses = yearCloses + 1
        else
          rejected[OPEN_PERIODS] = rejected[OPEN_PERIODS] + 1
        end
      end
    end
  end
end

for c = 1, 40 do
  for p = 0, 35 do
    if locked[c][p] then lockedPeriods = lockedPeriods + 1 end
    checksum = (checksum * 31 + postedGrid[c][p] % 10007) % 1000003
  end
end
local worst = 1
for c = 2, 40 do
  if lockRejects[c] > lockRejects[worst] then worst = c end
end
local worstCompany = string.format("C%02d %d", worst, lockRejects[worst])

print("events = " .. events)
print("entered = " .. entered)
print("checked = " .. checked)
print("approved = " .. approved)
print("posted = " .. posted)
print("abandoned = " .. abandoned)
print("unlocks = " .. unlocks)
print("yearCloses = " .. yearCloses)
print("rejected = [" .. table.concat(rejected, ", ") .. "]")
print("postedAmount = " .. postedAmount)
print("lockedPeriods = " .. lockedPeriods)
print("postedByCompany = [" .. table.concat(postedByCompany, ", ") .. "]")
print('worstCompany = "' .. worstCompany .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
