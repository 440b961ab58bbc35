-- Dataset schema: one SQLite file per model. Column 0 of every table is the
-- integer key Id; a child row names its parent in a column named after the
-- parent's table; a reference column holds the Id of the referenced row.
-- Columns are read by position, so their order here is part of the format.

-- Types (read-only for the program)
CREATE TABLE RegionType (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE SpotOrganType (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE LineOrganType (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

-- Morphologies
CREATE TABLE Morphology (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE Region (
    Id INTEGER PRIMARY KEY,
    Morphology INTEGER,
    Type INTEGER,
    FOREIGN KEY (Morphology) REFERENCES Morphology (Id),
    FOREIGN KEY (Type) REFERENCES RegionType (Id)
);

CREATE TABLE RegionParam (
    Id INTEGER PRIMARY KEY,
    Region INTEGER,
    ParamInd INTEGER,
    Value REAL,
    FOREIGN KEY (Region) REFERENCES Region (Id)
);

CREATE TABLE RegionsLink (
    Id INTEGER PRIMARY KEY,
    FromRegion INTEGER,
    ToRegion INTEGER,
    Dist REAL,
    Ratio REAL,
    Ang REAL,
    FOREIGN KEY (FromRegion) REFERENCES Region (Id),
    FOREIGN KEY (ToRegion) REFERENCES Region (Id)
);

CREATE TABLE MorphologyImage (
    Id INTEGER PRIMARY KEY,
    Morphology INTEGER,
    Data BLOB,
    FOREIGN KEY (Morphology) REFERENCES Morphology (Id)
);

-- Organs
CREATE TABLE SpotOrgan (
    Id INTEGER PRIMARY KEY,
    Type INTEGER,
    Rot REAL,
    FOREIGN KEY (Type) REFERENCES SpotOrganType (Id)
);

CREATE TABLE LineOrgan (
    Id INTEGER PRIMARY KEY,
    Type INTEGER,
    VecEnd1X REAL,
    VecEnd1Y REAL,
    VecEnd2X REAL,
    VecEnd2Y REAL,
    FOREIGN KEY (Type) REFERENCES LineOrganType (Id)
);

CREATE TABLE Organ (
    Id INTEGER PRIMARY KEY,
    Region INTEGER,
    VecX REAL,
    VecY REAL,
    SpotOrgan INTEGER,
    LineOrgan INTEGER,
    FOREIGN KEY (Region) REFERENCES Region (Id),
    FOREIGN KEY (SpotOrgan) REFERENCES SpotOrgan (Id),
    FOREIGN KEY (LineOrgan) REFERENCES LineOrgan (Id)
);

-- Manipulations
CREATE TABLE MorphologyAction (
    Id INTEGER PRIMARY KEY,
    Morphology INTEGER,
    FOREIGN KEY (Morphology) REFERENCES Morphology (Id)
);

CREATE TABLE RemoveAction (
    Id INTEGER PRIMARY KEY,
    FromAction INTEGER,
    FOREIGN KEY (FromAction) REFERENCES ManipulationAction (Id)
);

CREATE TABLE CropAction (
    Id INTEGER PRIMARY KEY,
    FromAction INTEGER,
    FOREIGN KEY (FromAction) REFERENCES ManipulationAction (Id)
);

CREATE TABLE JoinAction (
    Id INTEGER PRIMARY KEY,
    FromAction1 INTEGER,
    FromAction2 INTEGER,
    VectX REAL,
    VectY REAL,
    Rot REAL,
    FOREIGN KEY (FromAction1) REFERENCES ManipulationAction (Id),
    FOREIGN KEY (FromAction2) REFERENCES ManipulationAction (Id)
);

CREATE TABLE IrradiationAction (
    Id INTEGER PRIMARY KEY,
    FromAction INTEGER,
    FOREIGN KEY (FromAction) REFERENCES ManipulationAction (Id)
);

CREATE TABLE ManipulationAction (
    Id INTEGER PRIMARY KEY,
    MorphologyAction INTEGER,
    RemoveAction INTEGER,
    CropAction INTEGER,
    JoinAction INTEGER,
    IrradiationAction INTEGER,
    FOREIGN KEY (MorphologyAction) REFERENCES MorphologyAction (Id),
    FOREIGN KEY (RemoveAction) REFERENCES RemoveAction (Id),
    FOREIGN KEY (CropAction) REFERENCES CropAction (Id),
    FOREIGN KEY (JoinAction) REFERENCES JoinAction (Id),
    FOREIGN KEY (IrradiationAction) REFERENCES IrradiationAction (Id)
);

CREATE TABLE RemoveActionAreaPoint (
    Id INTEGER PRIMARY KEY,
    RemoveAction INTEGER,
    PointInd INTEGER,
    PointX REAL,
    PointY REAL,
    FOREIGN KEY (RemoveAction) REFERENCES RemoveAction (Id)
);

CREATE TABLE CropActionAreaPoint (
    Id INTEGER PRIMARY KEY,
    CropAction INTEGER,
    PointInd INTEGER,
    PointX REAL,
    PointY REAL,
    FOREIGN KEY (CropAction) REFERENCES CropAction (Id)
);

CREATE TABLE IrradiationActionAreaPoint (
    Id INTEGER PRIMARY KEY,
    IrradiationAction INTEGER,
    PointInd INTEGER,
    PointX REAL,
    PointY REAL,
    FOREIGN KEY (IrradiationAction) REFERENCES IrradiationAction (Id)
);

CREATE TABLE Manipulation (
    Id INTEGER PRIMARY KEY,
    Name TEXT,
    RootAction INTEGER,
    FOREIGN KEY (RootAction) REFERENCES ManipulationAction (Id)
);

-- Experiments
CREATE TABLE Publication (
    Id INTEGER PRIMARY KEY,
    Title TEXT,
    URL TEXT,
    Year INTEGER
);

CREATE TABLE Species (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE Drug (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE RNAi (
    Id INTEGER PRIMARY KEY,
    Name TEXT
);

CREATE TABLE Experiment (
    Id INTEGER PRIMARY KEY,
    Name TEXT,
    Manipulation INTEGER,
    Publication INTEGER,
    Species INTEGER,
    FOREIGN KEY (Manipulation) REFERENCES Manipulation (Id),
    FOREIGN KEY (Publication) REFERENCES Publication (Id),
    FOREIGN KEY (Species) REFERENCES Species (Id)
);

CREATE TABLE ExperimentDrug (
    Id INTEGER PRIMARY KEY,
    Experiment INTEGER,
    Drug INTEGER,
    StartTime REAL,
    EndTime REAL,
    FOREIGN KEY (Experiment) REFERENCES Experiment (Id),
    FOREIGN KEY (Drug) REFERENCES Drug (Id)
);

CREATE TABLE ExperimentRNAi (
    Id INTEGER PRIMARY KEY,
    Experiment INTEGER,
    RNAi INTEGER,
    FOREIGN KEY (Experiment) REFERENCES Experiment (Id),
    FOREIGN KEY (RNAi) REFERENCES RNAi (Id)
);

CREATE TABLE ResultSet (
    Id INTEGER PRIMARY KEY,
    Experiment INTEGER,
    Num INTEGER,
    RegenPeriod REAL,
    FOREIGN KEY (Experiment) REFERENCES Experiment (Id)
);

CREATE TABLE ResultantMorphology (
    Id INTEGER PRIMARY KEY,
    ResultSet INTEGER,
    Morphology INTEGER,
    Frequency REAL,
    FOREIGN KEY (ResultSet) REFERENCES ResultSet (Id),
    FOREIGN KEY (Morphology) REFERENCES Morphology (Id)
);

-- Searches
CREATE TABLE SimParams (
    Id INTEGER PRIMARY KEY,
    Name TEXT,
    DimX INTEGER,
    DimY INTEGER,
    Dt REAL,
    Dx REAL,
    FrozenNumSteps INTEGER,
    PreManNumSteps INTEGER,
    PostManNumSteps INTEGER,
    FinalGrowthNumSteps INTEGER,
    NumSims INTEGER,
    NumMorphogens INTEGER
);

-- NumGenerations is read by the program but never written; new rows keep the default.
CREATE TABLE SearchParams (
    Id INTEGER PRIMARY KEY,
    Name TEXT,
    NumDemes INTEGER,
    DemesSize INTEGER,
    NumGenerations INTEGER DEFAULT 0,
    MigrationPeriod INTEGER,
    SaveIndividuals INTEGER
);

CREATE TABLE Search (
    Id INTEGER PRIMARY KEY,
    Name TEXT,
    SearchParams INTEGER,
    SimParams INTEGER,
    RandSeed INTEGER,
    StartDatetime TEXT,
    EndDatetime TEXT,
    FOREIGN KEY (SearchParams) REFERENCES SearchParams (Id),
    FOREIGN KEY (SimParams) REFERENCES SimParams (Id)
);

CREATE TABLE SearchExperiment (
    Id INTEGER PRIMARY KEY,
    Search INTEGER,
    Experiment INTEGER,
    FOREIGN KEY (Search) REFERENCES Search (Id),
    FOREIGN KEY (Experiment) REFERENCES Experiment (Id)
);

CREATE TABLE Deme (
    Id INTEGER PRIMARY KEY,
    Search INTEGER,
    FOREIGN KEY (Search) REFERENCES Search (Id)
);

CREATE TABLE Generation (
    Id INTEGER PRIMARY KEY,
    Deme INTEGER,
    Ind INTEGER,
    Time INTEGER,
    MinError REAL,
    MeanError REAL,
    MaxError REAL,
    MinComp REAL,
    MeanComp REAL,
    MaxComp REAL,
    BestComp REAL,
    FOREIGN KEY (Deme) REFERENCES Deme (Id)
);

-- Parent1 and Parent2 name individuals that need not be stored: no foreign key.
CREATE TABLE Individual (
    Id INTEGER PRIMARY KEY,
    Model TEXT,
    Complexity INTEGER,
    Error REAL,
    SimTime REAL,
    Parent1 INTEGER,
    Parent2 INTEGER
);

CREATE TABLE GenerationIndividual (
    Id INTEGER PRIMARY KEY,
    Generation INTEGER,
    Individual INTEGER,
    Rank INTEGER,
    CrowdDist REAL,
    FOREIGN KEY (Generation) REFERENCES Generation (Id),
    FOREIGN KEY (Individual) REFERENCES Individual (Id)
);
