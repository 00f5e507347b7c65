-- Credit-rating migration: a published one-year transition matrix, stressed
-- scenarios, cumulative default probabilities for 1..30 years and the
-- expected loss of a loan book by rating.

local ratings = {"AAA", "AA", "A", "BBB", "BB", "B", "CCC", "D"}
local DEFAULT = #ratings

-- the agency's one-year table in basis points, one row per rating
local published = {
  "9081 833 68 6 12 0 0 0",
  "70 9065 779 64 6 14 2 0",
  "9 227 9105 552 74 26 1 6",
  "2 33 595 8693 530 117 12 18",
  "3 14 67 773 8053 884 100 106",
  "0 11 24 43 648 8346 407 521",
  "22 0 22 130 238 1124 6486 1978",
  "0 0 0 0 0 0 0 10000",
}
local baseBp, tableRowsBad = {}, 0
for i, text in ipairs(published) do
  local row, total = {}, 0
  for n in text:gmatch("%d+") do
    row[#row + 1] = tonumber(n)
    total = total + tonumber(n)
  end
  if total ~= 10000 then tableRowsBad = tableRowsBad + 1 end
  baseBp[i] = row
end

-- Park and Miller's generator
local seed = 20250331
local function draw(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function identity()
  local m = {}
  for i = 1, 8 do
    m[i] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}
    m[i][i] = 1.0
  end
  return m
end

local multiplications = 0
local function multiply(a, b)
  local c = {}
  for i = 1, 8 do
    local ai, row = a[i], {}
    for j = 1, 8 do
      local s = 0.0
      for k = 1, 8 do s = s + ai[k] * b[k][j] end
      row[j] = s
    end
    c[i] = row
  end
  multiplications = multiplications + 1
  return c
end

local function cents(x) return math.floor(x * 100.0 + 0.5) / 100.0 end

-- loss given default by kind of collateral
local lgdOf = {[0] = 0.25, 0.4, 0.6, 0.75}

-- the loan book
local loans, loansByRating, bookExposure = {}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0
local ratingMix = {5, 15, 35, 65, 85, 96, 100}
for n = 1, 5000 do
  local p, r = draw(100), 1
  while p >= ratingMix[r] do r = r + 1 end
  local loan = {rating = r, exposure = (draw(49000) + 1000) * 100.0}
  loan.lgd = lgdOf[draw(4)]
  loan.maturity = draw(30) + 1
  loans[n] = loan
  loansByRating[r] = loansByRating[r] + 1
  bookExposure = bookExposure + loan.exposure
end
local discount = {[0] = 1.0}
for t = 1, 30 do discount[t] = discount[t - 1] / 1.035 end

local scenarios = 60
local rowChecks, rowFailures, maxRowError = 0, 0, 0.0
local lossByScenario, baseLossByRating = {}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}
local baseLoss, worstLoss, worstScenario
local pd1, pd5, pd10, pd30, report
local oneYear, horizon

for s = 0, scenarios - 1 do
  -- the stressed one-year matrix: downgrades up, upgrades down, some noise
  local down, up = 1.0 + s * 0.02, 1.0 - s * 0.006
  oneYear = identity()
  for i = 1, DEFAULT - 1 do
    local row, off = oneYear[i], 0.0
    for j = 1, 8 do
      local bp = baseBp[i][j]
      if j ~= i and bp > 0 then
        local q = bp / 10000.0
        q = q * (j > i and down or up)
        if s > 0 then q = q * (1.0 + (draw(201) - 100) / 1000.0) end
        row[j] = q
        off = off + q
      end
    end
    row[i] = 1.0 - off
  end

  -- horizons 1..30; every row must still add up to one
  horizon = identity()
  local cum = {}
  for i = 1, 8 do cum[i] = {[0] = horizon[i][DEFAULT]} end
  for t = 1, 30 do
    horizon = multiply(horizon, oneYear)
    for i, row in ipairs(horizon) do
      local sum = 0.0
      for j = 1, 8 do sum = sum + row[j] end
      local err = math.abs(sum - 1.0)
      rowChecks = rowChecks + 1
      if err > maxRowError then maxRowError = err end
      if err > 1e-9 then rowFailures = rowFailures + 1 end
      cum[i][t] = row[DEFAULT]
    end
  end

  -- expected loss of the book: amortising exposure, marginal defaults, discounted
  local total = 0.0
  for _, loan in ipairs(loans) do
    local pd, m, el = cum[loan.rating], loan.maturity, 0.0
    for t = 1, m do
      local ead = loan.exposure * (m - t + 1) / m
      el = el + ead * loan.lgd * (pd[t] - pd[t - 1]) * discount[t]
    end
    el = cents(el)
    total = total + el
    if s == 0 then baseLossByRating[loan.rating] = baseLossByRating[loan.rating] + el end
  end
  lossByScenario[s + 1] = total

  if s == 0 then
    baseLoss = total
    pd1, pd5, pd10, pd30 = {}, {}, {}, {}
    for i = 1, 8 do
      pd1[i], pd5[i], pd10[i], pd30[i] = cum[i][1], cum[i][5], cum[i][10], cum[i][30]
    end
    -- the horizon table of the base case
    local lines = {"Year"}
    for i = 1, DEFAULT - 1 do lines[1] = lines[1] .. string.format("%8s", ratings[i]) end
    for _, t in ipairs({1, 2, 3, 5, 7, 10, 15, 20, 25, 30}) do
      local line = {string.format("%4d", t)}
      for i = 1, DEFAULT - 1 do line[#line + 1] = string.format("%8.2f", cum[i][t] * 100) end
      lines[#lines + 1] = table.concat(line)
    end
    report = table.concat(lines, "\n") .. "\n"
  end
  if s == 0 or total > worstLoss then worstLoss, worstScenario = total, s end
end

-- floats as the platform prints them: 15 digits, "E-5" style exponents
local function g(x)
  local s = string.format("%.15g", x)
  return (s:gsub("e([-+])0*(%d+)", function(sign, digits)
    return "E" .. (sign == "-" and "-" or "") .. digits
  end))
end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function flat(m)
  local out = {}
  for _, row in ipairs(m) do
    for _, v in ipairs(row) do out[#out + 1] = v end
  end
  return out
end
local function quoted(s) return '"' .. s .. '"' end

print("ratingName = " .. list(ratings, quoted))
print("tableRowsBad = " .. tableRowsBad)
print("scenarios = " .. scenarios)
print("multiplications = " .. multiplications)
print("rowChecks = " .. rowChecks)
print("rowFailures = " .. rowFailures)
print("maxRowError = " .. g(maxRowError))
print("pd1 = " .. list(pd1, g))
print("pd5 = " .. list(pd5, g))
print("pd10 = " .. list(pd10, g))
print("pd30 = " .. list(pd30, g))
print("loans = " .. #loans)
print("loansByRating = " .. list(loansByRating, tostring))
print("bookExposure = " .. g(bookExposure))
print("baseLossByRating = " .. list(baseLossByRating, g))
print("lossByScenario = " .. list(lossByScenario, g))
print("baseLoss = " .. g(baseLoss))
print("worstLoss = " .. g(worstLoss))
print("worstScenario = " .. worstScenario)
print("report = " .. quoted(report))
print("seed = " .. seed)
print("oneYear = " .. list(flat(oneYear), g))
print("horizon = " .. list(flat(horizon), g))
print("product = " .. list(flat(horizon), g))
