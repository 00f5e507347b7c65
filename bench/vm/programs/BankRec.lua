-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(d)
  return os.date("!%Y-%m-%d %H:%M:%S", (d - 25569) * 86400)
end

local start = dayNumber(2025, 1, 1)
local seed = 29
local statementLines, bookEntries = 2000, 2000
-- the cash book: each entry shows on the statement a few days later,
-- some with another amount, some not at all
local bookAmount, bookDate, bookUsed = {}, {}, {}
for i = 0, bookEntries - 1 do
  seed = (seed * 75 + 74) % 65537
  local cents = seed * 13 % 400000 + 500
  if seed % 2 == 0 then cents = -cents end
  bookAmount[i] = cents / 100.0
  bookDate[i] = start + i // 8
  bookUsed[i] = false
end
local bankAmount, bankDate, bankUsed = {}, {}, {}
for i = 0, statementLines - 1 do
  seed = (seed * 75 + 74) % 65537
  local j = i * 7 % bookEntries
  bankDate[i] = bookDate[j] + seed % 9
  if seed % 23 == 0 then
    bankAmount[i] = bookAmount[j] + 0.1
  elseif seed % 31 == 0 then
    bankAmount[i] = -12.5 - seed % 40
  else
    bankAmount[i] = bookAmount[j]
  end
  bankUsed[i] = false
end
local exactMatches, lateMatches, bankOnly, bookOnly = 0, 0, 0, 0
local unmatchedBank, unmatchedBook = 0.0, 0.0
local lastMatched = 0
-- first pass: same amount, same day
for i = 0, statementLines - 1 do
  for j = 0, bookEntries - 1 do
    if not bookUsed[j] and bookAmount[j] == bankAmount[i] and bookDate[j] == bankDate[i] then
      bookUsed[j] = true
      bankUsed[i] = true
      exactMatches = exactMatches + 1
      if bankDate[i] > lastMatched then lastMatched = bankDate[i] end
      break
    end
  end
end
-- second pass: same amount, the statement up to a week after the book
for i = 0, statementLines - 1 do
  if not bankUsed[i] then
    local found = false
    local j = 0
    while j < bookEntries and not found do
      if not bookUsed[j] and bookAmount[j] == bankAmount[i] and bankDate[i] >= bookDate[j] and
          bankDate[i] <= bookDate[j] + 7 then
        bookUsed[j] = true
        bankUsed[i] = true
        found = true
        lateMatches = lateMatches + 1
        if bankDate[i] > lastMatched then lastMatched = bankDate[i] end
      end
      j = j + 1
    end
    if not found then
      bankOnly = bankOnly + 1
      unmatchedBank = unmatchedBank + bankAmount[i]
    end
  end
end
for j = 0, bookEntries - 1 do
  if not bookUsed[j] then
    bookOnly = bookOnly + 1
    unmatchedBook = unmatchedBook + bookAmount[j]
  end
end
local function g(x) return string.format("%.15g", x) end
print("statementLines = " .. statementLines)
print("bookEntries = " .. bookEntries)
print("exactMatches = " .. exactMatches)
print("lateMatches = " .. lateMatches)
print("bankOnly = " .. bankOnly)
print("bookOnly = " .. bookOnly)
print("unmatchedBank = " .. g(unmatchedBank))
print("unmatchedBook = " .. g(unmatchedBook))
print("lastMatched = " .. dateText(lastMatched))
