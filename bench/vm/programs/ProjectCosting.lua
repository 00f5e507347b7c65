-- Project cost control for an engineering firm: thirty projects of engineering, technician and drafting tasks,
-- the critical path by a forward and a backward pass, a schedule risk run, then twenty-six reporting weeks of
-- timesheets with earned value figures (planned value, earned value, actual cost, CPI, SPI, estimate at
-- completion), the schedule forecast from the progress so far, project flags and portfolio totals.

local PROJECTS, WEEKS, DAYS_PER_WEEK, RISK_RUNS = 30, 26, 5, 700
local DAYS = WEEKS * DAYS_PER_WEEK

local classes = {
  {name = "engineer", rate = 96.5},
  {name = "technician", rate = 71.25},
  {name = "drafter", rate = 58.75},
}

-- a linear congruential generator that stays within 32 bits; draw(n) gives 0 to n - 1
local seed = 20250
local function draw(n)
  seed = (seed * 1366 + 150889) % 714025
  return seed * n // 714025
end

-- an amount rounded to whole cents, halves away from zero
local function round2(x)
  if x < 0 then return -round2(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

-- a / b, or whenZero when there is nothing to divide by
local function ratio(a, b, whenZero)
  if b == 0 then return whenZero end
  return a / b
end

-- the cost of a day's booking: hours beyond eight are paid at time and a half
local function dayCost(hours, rate)
  if hours > 8 then return (8 + (hours - 8) * 1.5) * rate end
  return hours * rate
end

-- estimate at completion: the cost so far and the work still to do at the cost efficiency so far
local function estimateAtCompletion(bac, ev, ac, cpi)
  if cpi <= 0 then return ac + (bac - ev) end
  return ac + (bac - ev) / cpi
end

-- the flag of a project from its cost and schedule performance indexes
local function flagOf(cpi, spi)
  if cpi < 0.9 and spi < 0.95 then return "CRITICAL"
  elseif cpi < 0.9 then return "OVER BUDGET"
  elseif spi < 0.9 then return "LATE"
  elseif cpi < 0.97 or spi < 0.97 then return "WATCH"
  else return "ON TRACK" end
end

-- the task list: each task follows up to three of the eight tasks before it
local function newProject(number)
  local project = {code = string.format("P-%03d", number), tasks = {}, bac = 0.0, weeks = {}}
  local tasks = project.tasks
  local n = 20 + draw(21)
  for t = 1, n do
    local task = {dur = 2 + draw(14), preds = {}}
    local roll = draw(10)
    if roll < 4 then task.class = classes[1]
    elseif roll < 7 then task.class = classes[2]
    else task.class = classes[3] end
    task.hours = task.dur * (4 + draw(5))
    task.cost = task.hours * task.class.rate
    project.bac = project.bac + task.cost
    if t > 1 then
      local want = math.min(1 + draw(3), t - 1)
      local span = math.min(t - 1, 8)
      local chosen = {}
      while #task.preds < want do
        local pred = tasks[t - 1 - draw(span)]
        if not chosen[pred] then
          chosen[pred] = true
          task.preds[#task.preds + 1] = pred
        end
      end
    end
    tasks[t] = task
  end
  return project
end

-- forward and backward pass: earliest and latest start and finish, slack; returns the length in days
local function criticalPath(tasks)
  local length = 0
  for _, task in ipairs(tasks) do
    local start = 0
    for _, pred in ipairs(task.preds) do start = math.max(start, pred.ef) end
    task.es, task.ef = start, start + task.dur
    length = math.max(length, task.ef)
  end
  for _, task in ipairs(tasks) do task.lf = length end
  for t = #tasks, 1, -1 do
    local task = tasks[t]
    task.ls = task.lf - task.dur
    for _, pred in ipairs(task.preds) do pred.lf = math.min(pred.lf, task.ls) end
    task.slack = task.ls - task.es
  end
  return length
end

-- schedule risk: durations between 70% and 150% of the plan; returns the finishing day that 80% of the runs
-- meet and the number of tasks critical in more than half of the runs
local function scheduleRisk(tasks, runs)
  local finishes = {}
  for _, task in ipairs(tasks) do task.critRuns = 0 end
  for run = 1, runs do
    local finish = 0
    for _, task in ipairs(tasks) do
      local start = 0
      for _, pred in ipairs(task.preds) do
        if pred.runEf > start then start = pred.runEf end
      end
      local dur = task.dur * (70 + draw(41) + draw(41)) // 100
      if dur < 1 then dur = 1 end
      task.runDur, task.runEf = dur, start + dur
      if task.runEf > finish then finish = task.runEf end
    end
    finishes[run] = finish
    for _, task in ipairs(tasks) do task.runLf = finish end
    for t = #tasks, 1, -1 do
      local task = tasks[t]
      local latestStart = task.runLf - task.runDur
      for _, pred in ipairs(task.preds) do
        if latestStart < pred.runLf then pred.runLf = latestStart end
      end
      if task.runLf == task.runEf then task.critRuns = task.critRuns + 1 end
    end
  end
  table.sort(finishes)
  local p80 = finishes[(runs * 4 + 4) // 5]
  local mostlyCritical = 0
  for _, task in ipairs(tasks) do
    if task.critRuns * 2 > runs then mostlyCritical = mostlyCritical + 1 end
  end
  return p80, mostlyCritical
end

-- a task can start once it is due and every predecessor finished on an earlier day
local function isReady(task, day)
  if day < task.es then return false end
  for _, pred in ipairs(task.preds) do
    if not pred.finished or pred.finished == day then return false end
  end
  return true
end

-- the finishing day forecast at the end of a day from the progress so far
local function forecastFinish(tasks, day)
  local forecast = 0
  for _, task in ipairs(tasks) do
    if task.finished then
      task.forecast = task.finished + 1
    elseif task.started then
      task.forecast = day + 1 + (task.dur * (100 - task.percent) + 99) // 100
    else
      local start = math.max(day + 1, task.es)
      for _, pred in ipairs(task.preds) do start = math.max(start, pred.forecast) end
      task.forecast = start + task.dur
    end
    forecast = math.max(forecast, task.forecast)
  end
  return forecast
end

-- the reporting weeks: timesheets day by day, earned value figures at each week's end; each team has its own
-- efficiency and its own crews free on six to nine days in ten
local function runWeeks(project, report)
  local tasks = project.tasks
  local bias = draw(31) - 10
  local crew = 6 + draw(4)
  for _, task in ipairs(tasks) do
    task.effort = task.hours * (85 + bias + draw(31)) / 100
    task.booked = 0.0
    task.started, task.finished = nil, nil
    task.percent = 0
  end
  local ac = 0.0
  for day = 0, DAYS - 1 do
    for _, task in ipairs(tasks) do
      if not task.finished then
        -- the crew is not free every day
        if not task.started and isReady(task, day) and draw(10) < crew then task.started = day end
        if task.started then
          local daily = task.hours / task.dur
          local today = math.floor(daily * (80 + draw(41)) / 25 + 0.5) / 4
          local need = task.effort - task.booked
          if today >= need then
            today = need
            task.finished = day
          end
          task.booked = task.booked + today
          ac = ac + dayCost(today, task.class.rate)
          -- progress is reported in steps of five percent
          if task.finished then
            task.percent = 100
          else
            task.percent = math.min(95, math.floor(task.booked / task.effort * 20) * 5)
          end
        end
      end
    end

    if day % DAYS_PER_WEEK == DAYS_PER_WEEK - 1 then
      local w = day // DAYS_PER_WEEK + 1
      local pv, ev = 0.0, 0.0
      for _, task in ipairs(tasks) do
        local elapsed = day + 1 - task.es
        if elapsed >= task.dur then pv = pv + task.cost
        elseif elapsed > 0 then pv = pv + task.cost * elapsed / task.dur end
        ev = ev + task.cost * task.percent / 100
      end
      local cpi = ratio(ev, ac, 1.0)
      local spi = ratio(ev, pv, 1.0)
      local week = {pv = pv, ev = ev, ac = ac, eac = estimateAtCompletion(project.bac, ev, ac, cpi),
        cpi = cpi, spi = spi, flag = flagOf(cpi, spi), forecast = forecastFinish(tasks, day)}
      project.weeks[w] = week
      if week.flag ~= "ON TRACK" then report.flaggedByWeek[w] = report.flaggedByWeek[w] + 1 end
      if week.forecast > project.length + 5 then report.slippingByWeek[w] = report.slippingByWeek[w] + 1 end
    end
  end
end

local report = {
  tasks = 0, links = 0, criticalTasks = 0, totalSlack = 0, longestPath = 0, longestPathProject = "",
  riskyProjects = 0, riskCriticalTasks = 0, finishedTasks = 0, lateTasks = 0, finishedProjects = 0,
  hoursPlanned = 0, hoursBooked = 0.0, totalBudget = 0.0,
  plannedFinish = {}, p80Finish = {}, forecastFinish = {}, finalFlag = {},
  flaggedByWeek = {}, slippingByWeek = {},
  flags = {["ON TRACK"] = 0, WATCH = 0, LATE = 0, ["OVER BUDGET"] = 0, CRITICAL = 0},
}
for w = 1, WEEKS do
  report.flaggedByWeek[w] = 0
  report.slippingByWeek[w] = 0
end

local projects = {}
for p = 1, PROJECTS do
  local project = newProject(1 + (p - 1) * 3)
  projects[p] = project
  local tasks = project.tasks
  report.tasks = report.tasks + #tasks
  for _, task in ipairs(tasks) do
    report.hoursPlanned = report.hoursPlanned + task.hours
    report.links = report.links + #task.preds
  end

  project.length = criticalPath(tasks)
  for _, task in ipairs(tasks) do
    report.totalSlack = report.totalSlack + task.slack
    if task.slack == 0 then report.criticalTasks = report.criticalTasks + 1 end
  end
  report.plannedFinish[p] = project.length
  if project.length > report.longestPath then
    report.longestPath = project.length
    report.longestPathProject = project.code
  end

  local p80, mostlyCritical = scheduleRisk(tasks, RISK_RUNS)
  report.p80Finish[p] = p80
  report.riskCriticalTasks = report.riskCriticalTasks + mostlyCritical
  if p80 * 100 > project.length * 110 then report.riskyProjects = report.riskyProjects + 1 end

  runWeeks(project, report)

  -- the project at the last reporting week
  local last = project.weeks[WEEKS]
  report.forecastFinish[p] = last.forecast
  report.finalFlag[p] = last.flag
  report.flags[last.flag] = report.flags[last.flag] + 1
  if p == 1 or last.cpi < report.worstCpi then
    report.worstCpi, report.worstSpi, report.worstProject = last.cpi, last.spi, project.code
  end
  report.totalBudget = report.totalBudget + project.bac
  local done = true
  for _, task in ipairs(tasks) do
    report.hoursBooked = report.hoursBooked + task.booked
    if task.finished then
      report.finishedTasks = report.finishedTasks + 1
      if task.finished + 1 > task.lf then report.lateTasks = report.lateTasks + 1 end
    else
      done = false
    end
  end
  if done then report.finishedProjects = report.finishedProjects + 1 end
end

-- the portfolio week by week
local weekly = {planned = {}, earned = {}, actual = {}, estimate = {}}
for w = 1, WEEKS do
  local pv, ev, ac, eac = 0.0, 0.0, 0.0, 0.0
  for _, project in ipairs(projects) do
    local week = project.weeks[w]
    pv, ev, ac, eac = pv + week.pv, ev + week.ev, ac + week.ac, eac + week.eac
  end
  weekly.planned[w] = round2(pv)
  weekly.earned[w] = round2(ev)
  weekly.actual[w] = round2(ac)
  weekly.estimate[w] = round2(eac)
end
local totalPlanned, totalEarned = weekly.planned[WEEKS], weekly.earned[WEEKS]
local totalActual, totalEstimate = weekly.actual[WEEKS], weekly.estimate[WEEKS]

local function g(x) return string.format("%.15g", x) end
local function list(values, format)
  local out = {}
  for i, v in ipairs(values) do out[i] = format and format(v) or tostring(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function quoted(s) return '"' .. s .. '"' end
local rates, names = {}, {}
for i, class in ipairs(classes) do rates[i], names[i] = class.rate, class.name end

print("seed = " .. seed)
print("hourlyRate = " .. list(rates, g))
print("resourceClass = " .. list(names, quoted))
print("projects = " .. PROJECTS)
print("tasks = " .. report.tasks)
print("links = " .. report.links)
print("criticalTasks = " .. report.criticalTasks)
print("totalSlack = " .. report.totalSlack)
print("longestPath = " .. report.longestPath)
print("longestPathProject = " .. quoted(report.longestPathProject))
print("riskRuns = " .. RISK_RUNS)
print("riskyProjects = " .. report.riskyProjects)
print("riskCriticalTasks = " .. report.riskCriticalTasks)
print("plannedFinish = " .. list(report.plannedFinish))
print("p80Finish = " .. list(report.p80Finish))
print("forecastFinish = " .. list(report.forecastFinish))
print("finishedTasks = " .. report.finishedTasks)
print("lateTasks = " .. report.lateTasks)
print("finishedProjects = " .. report.finishedProjects)
print("hoursPlanned = " .. report.hoursPlanned)
print("hoursBooked = " .. g(round2(report.hoursBooked)))
print("totalBudget = " .. g(round2(report.totalBudget)))
print("totalPlanned = " .. g(totalPlanned))
print("totalEarned = " .. g(totalEarned))
print("totalActual = " .. g(totalActual))
print("totalEstimate = " .. g(totalEstimate))
print("costVariance = " .. g(round2(totalEarned - totalActual)))
print("scheduleVariance = " .. g(round2(totalEarned - totalPlanned)))
print("portfolioCpi = " .. g(ratio(totalEarned, totalActual, 1.0)))
print("portfolioSpi = " .. g(ratio(totalEarned, totalPlanned, 1.0)))
print("weeklyPlanned = " .. list(weekly.planned, g))
print("weeklyEarned = " .. list(weekly.earned, g))
print("weeklyActual = " .. list(weekly.actual, g))
print("weeklyEstimate = " .. list(weekly.estimate, g))
print("flaggedByWeek = " .. list(report.flaggedByWeek))
print("slippingByWeek = " .. list(report.slippingByWeek))
print("onTrack = " .. report.flags["ON TRACK"])
print("watch = " .. report.flags.WATCH)
print("late = " .. report.flags.LATE)
print("overBudget = " .. report.flags["OVER BUDGET"])
print("critical = " .. report.flags.CRITICAL)
print("finalFlag = " .. list(report.finalFlag, quoted))
print("worstProject = " .. quoted(report.worstProject))
print("worstCpi = " .. g(report.worstCpi))
print("worstSpi = " .. g(report.worstSpi))
